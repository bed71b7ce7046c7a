// The date index of a photo library: its file, and how it notices changed,
// moved and deleted photos.
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <utime.h>

#include "picture/date_index_file.h"
#include "picture/photo_date_index.h"

namespace imagesaver::picture {

namespace {

TIndexedPhoto Photo(std::int64_t size, std::int64_t modified, std::int32_t day, float latitude = NAN,
                    float longitude = NAN)
{
    TIndexedPhoto photo;
    photo.Size = size;
    photo.ModifiedNs = modified;
    photo.TakenDay = day;
    photo.Latitude = latitude;
    photo.Longitude = longitude;
    return photo;
}

void ExpectSame(const TDateIndexEntries& a, const TDateIndexEntries& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        ASSERT_TRUE(b.contains(it.key())) << it.key().toStdString();
        const TIndexedPhoto& other = b[it.key()];
        EXPECT_TRUE(it->SameFile(other) && it->TakenDay == other.TakenDay && it->HasPosition() == other.HasPosition());
        if (it->HasPosition()) {
            EXPECT_TRUE(it->Latitude == other.Latitude && it->Longitude == other.Longitude);
        }
    }
}

TEST(DateIndexFile, ReadsBackWhatItWroteAndRefusesAnythingElse)
{
    TDateIndexEntries entries;
    entries.insert(QStringLiteral("/photos/2018/IMG_1.jpg"), Photo(1234, 1'531'582'212'000'000'001, 2458314, 35.0f, 135.75f));
    entries.insert(QStringLiteral("/photos/caf\u00E9/\u65E5\u672C.heic"), Photo(0, -5, 0));
    TDateIndexEntries more;
    more.insert(QStringLiteral("/photos/2018/IMG_1.jpg"), Photo(1, 1, 1));  // the first map's stays
    more.insert(QStringLiteral("/photos/old.jpg"), Photo(7, 7, 2400000));
    const QByteArray bytes = EncodeDateIndex(entries, &more);
    std::optional<TDateIndexEntries> read = DecodeDateIndex(bytes);
    ASSERT_TRUE(read);
    TDateIndexEntries expected = entries;
    expected.insert(QStringLiteral("/photos/old.jpg"), more[QStringLiteral("/photos/old.jpg")]);
    ExpectSame(*read, expected);
    EXPECT_TRUE(DecodeDateIndex(EncodeDateIndex({})));

    // Whatever is not a whole index of this version reads as none, never as
    // part of one.
    QByteArray flipped = bytes;
    flipped[40] = static_cast<char>(flipped[40] ^ 0x10);
    QByteArray otherVersion = bytes;
    otherVersion[8] = 2;
    const struct {
        const char* What;
        QByteArray Bytes;
    } refused[] = {
        {"empty", QByteArray()},
        {"another program's file", QByteArray("[Set]\nImageInterval=4\n")},
        {"cut short", bytes.left(bytes.size() - 1)},
        {"cut in an entry", bytes.left(30)},
        {"a byte changed", flipped},
        {"another version", otherVersion},
        {"bytes after it", bytes + QByteArray(1, '\0')},
    };
    for (const auto& c : refused) {
        QString why;
        EXPECT_FALSE(DecodeDateIndex(c.Bytes, &why)) << c.What;
        EXPECT_FALSE(why.isEmpty()) << c.What;
    }
}

// A whole index whose count claims more entries than its bytes can hold is
// refused before anything is reserved for them.
TEST(DateIndexFile, AHugeCountInAnIntactFileIsRefused)
{
    QByteArray bytes = EncodeDateIndex({});
    bytes.chop(16);
    bytes[12] = '\xFF';
    bytes[13] = '\xFF';
    bytes[14] = '\xFF';
    bytes[15] = '\x7F';
    bytes.append(QCryptographicHash::hash(bytes, QCryptographicHash::Md5));
    EXPECT_FALSE(DecodeDateIndex(bytes));
}

TEST(DateIndexFile, OneFilePerLibraryInTheCacheFolder)
{
    const QString a = DateIndexPath(QStringLiteral("/c/imagesaver"), {"/photos/", "/more/"});
    EXPECT_TRUE(a.startsWith(QLatin1String("/c/imagesaver/dates-")) && a.endsWith(QLatin1String(".idx")));
    EXPECT_EQ(a, DateIndexPath(QStringLiteral("/c/imagesaver"), {"/photos/", "/more/"}));
    EXPECT_NE(a, DateIndexPath(QStringLiteral("/c/imagesaver"), {"/photos/"}));
}

// A library on disk whose photos "say" the day their file's first byte names,
// and a reader that counts the photos it had to read.
class DateIndex : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString indexFile;
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    void SetUp() override { indexFile = dir.filePath(QStringLiteral("cache/imagesaver/dates.idx")); }

    QString Write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    TPhotoDateIndex::TReader Reader() const
    {
        return [reads = reads](const QString& path) {
            ++*reads;
            QFile file(path);
            TIndexedPhoto photo;
            if (file.open(QIODevice::ReadOnly))
                photo.TakenDay = 2450000 + file.read(1).toInt();
            return photo;
        };
    }
    // The days of the complete list `paths`, indexed to the end.
    std::vector<std::int32_t> Index(const QStringList& paths, const QString& file) const
    {
        TPhotoDateIndex index({[paths] { return paths.size(); }, [paths](qsizetype i) { return paths.at(i); },
                               [] { return true; }},
                              file, Reader());
        EXPECT_TRUE(index.WaitUntilComplete(30000));
        return *index.Days();
    }
};

TEST_F(DateIndex, ChangedMovedAndDeletedPhotosAreNoticed)
{
    const QString a = Write("a.jpg", "1"), b = Write("b.jpg", "2"), c = Write("c.jpg", "3");
    const QString missing = dir.filePath("gone.jpg");
    EXPECT_EQ(Index({a, b, missing, c}, indexFile), (std::vector<std::int32_t>{2450001, 2450002, 0, 2450003}));
    EXPECT_EQ(*reads, 3);

    // A second start reads nothing.
    *reads = 0;
    EXPECT_EQ(Index({a, b, c}, indexFile), (std::vector<std::int32_t>{2450001, 2450002, 2450003}));
    EXPECT_EQ(*reads, 0);

    // Changed (size, then only its time), moved and deleted: the changed and
    // moved ones are read again, the deleted one's entry goes.
    Write("a.jpg", "42");
    Write("b.jpg", "5");
    const utimbuf older{1'000'000'000, 1'000'000'000};
    ASSERT_EQ(::utime(QFile::encodeName(b).constData(), &older), 0);
    const QString moved = dir.filePath("d.jpg");
    ASSERT_TRUE(QFile::rename(c, moved));
    *reads = 0;
    EXPECT_EQ(Index({a, b, moved}, indexFile), (std::vector<std::int32_t>{2450004, 2450005, 2450003}));
    EXPECT_EQ(*reads, 3);
    const std::optional<TDateIndexEntries> kept = LoadDateIndex(indexFile);
    ASSERT_TRUE(kept);
    EXPECT_EQ(QStringList(kept->keys()).size(), 3);
    EXPECT_FALSE(kept->contains(c));
    *reads = 0;
    Index({a, b, moved}, indexFile);
    EXPECT_EQ(*reads, 0);
}

// A garbled or foreign index file is built anew; one that cannot be written
// (its folder is a file) costs the next start its time, nothing else.
TEST_F(DateIndex, BadOrUnwritableIndexFilesAreNoHarm)
{
    const QString a = Write("a.jpg", "1");
    Write("cache/imagesaver/dates.idx", QByteArray("ISDATEIX\x01\0\0\0\xff\xff\xff\xff garbage", 24));
    EXPECT_EQ(Index({a}, indexFile), std::vector<std::int32_t>{2450001});
    ASSERT_TRUE(LoadDateIndex(indexFile));

    const QString blocked = Write("blocked", "a file where a folder should be") + QStringLiteral("/imagesaver/dates.idx");
    *reads = 0;
    EXPECT_EQ(Index({a}, blocked), std::vector<std::int32_t>{2450001});
    EXPECT_EQ(Index({a}, blocked), std::vector<std::int32_t>{2450001});
    EXPECT_EQ(*reads, 2);
}

// The index follows a list that grows while it runs, and one stopped before
// the list is complete keeps what it found, and the entries it did not meet.
TEST_F(DateIndex, FollowsAGrowingListAndStopsWhenAsked)
{
    const QString a = Write("a.jpg", "1"), b = Write("b.jpg", "2");
    Index({a, b}, indexFile);
    struct TList {
        std::mutex Mutex;
        QStringList Paths;
        bool Complete = false;
    };
    auto list = std::make_shared<TList>();
    const auto source = [list]() -> TPhotoDateIndex::TSource {
        return {[list] { const std::lock_guard lock(list->Mutex); return list->Paths.size(); },
                [list](qsizetype i) { const std::lock_guard lock(list->Mutex); return list->Paths.at(i); },
                [list] { const std::lock_guard lock(list->Mutex); return list->Complete; }};
    };
    const QString c = Write("c.jpg", "3");
    {
        TPhotoDateIndex index(source(), indexFile, Reader());
        {
            const std::lock_guard lock(list->Mutex);
            list->Paths << c;
        }
        EXPECT_FALSE(index.WaitUntilComplete(300));
    }  // stopped with the list incomplete
    std::optional<TDateIndexEntries> kept = LoadDateIndex(indexFile);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 3);

    TPhotoDateIndex index(source(), indexFile, Reader());
    {
        const std::lock_guard lock(list->Mutex);
        list->Paths << a;
        list->Complete = true;
    }
    ASSERT_TRUE(index.WaitUntilComplete(30000));
    EXPECT_EQ(*index.Days(), (std::vector<std::int32_t>{2450003, 2450001}));
}

// The reader the show uses: a photo's own date, else the one in its name.
TEST(DateIndexReader, TakesTheDateFromThePhoto)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_20180714_153012.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    EXPECT_EQ(TPhotoDateIndex::ReadPhoto(path).TakenDay, QDate(2018, 7, 14).toJulianDay());
    EXPECT_FALSE(TPhotoDateIndex::ReadPhoto(path).HasPosition());
    EXPECT_EQ(TPhotoDateIndex::ReadPhoto(dir.filePath(QStringLiteral("nothing.jpg"))).TakenDay, 0);
}

}  // namespace

}  // namespace imagesaver::picture
