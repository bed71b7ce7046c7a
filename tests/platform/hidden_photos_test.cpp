/*
 * Tests the hidden-photo list, a text file of paths one per line. AddHiddenPhoto appends to it,
 * ReadHiddenPhotos reads it, ClearHiddenPhotos empties it and HiddenPhotosPath locates it under
 * XDG_STATE_HOME. The cases cover a file and folders that do not exist yet, refusal of a path
 * containing a newline, and damaged content that must survive an append byte for byte. They also
 * cover a folder standing where the list belongs, and a write cut short by a file-size limit,
 * which must leave the old file and no stray file.
 */
#include "platform/hidden_photos.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace imagesaver::platform {
namespace {

// "<missing>" lets comparisons tell a file that cannot be opened from an empty one.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE here returns from this helper only; the calling test carries on.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(HiddenPhotos, ListsAreAddedToAndReadBack)
{
    QTemporaryDir dir;
    // Neither "state" nor "imagesaver" exists yet, so adding must create the folders.
    const QString list = dir.filePath("state/imagesaver/hidden.txt");
    EXPECT_TRUE(ReadHiddenPhotos(list).isEmpty());
    ASSERT_TRUE(AddHiddenPhoto(list, "/photos/Kyoto 2018/IMG_1.jpg"));
    ASSERT_TRUE(AddHiddenPhoto(list, QString::fromUtf8("/photos/été # 2.jpg")));
    EXPECT_EQ(ReadHiddenPhotos(list), QStringList({"/photos/Kyoto 2018/IMG_1.jpg", QString::fromUtf8("/photos/été # 2.jpg")}));
    EXPECT_TRUE(Bytes(list).startsWith("# ")) << "the file says what it is";

    QString error;
    // A newline would split the entry into two lines, so it is refused with a message and the list
    // keeps its two entries.
    EXPECT_FALSE(AddHiddenPhoto(list, "/photos/two\nlines.jpg", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadHiddenPhotos(list).size(), 2);

    ASSERT_TRUE(ClearHiddenPhotos(list));
    EXPECT_TRUE(ReadHiddenPhotos(list).isEmpty());
    // Clearing a list that is already empty still succeeds.
    EXPECT_TRUE(ClearHiddenPhotos(list)) << "nothing to clear";

    qputenv("XDG_STATE_HOME", dir.filePath("xdg").toUtf8());
    EXPECT_EQ(HiddenPhotosPath(), dir.filePath("xdg/imagesaver/hidden.txt"));
    // A relative XDG_STATE_HOME is ignored, and the path falls back to ~/.local/state.
    qputenv("XDG_STATE_HOME", "relative/is/ignored");
    EXPECT_EQ(HiddenPhotosPath(), QDir::homePath() + "/.local/state/imagesaver/hidden.txt");
    qunsetenv("XDG_STATE_HOME");
}

// A list edited by hand or damaged still reads (comments, CRLF, blank
// lines, broken UTF-8, a last line without its break, NUL bytes), and
// adding to it keeps every byte it held.
TEST(HiddenPhotos, GarbledListsReadAndKeepTheirBytes)
{
    QTemporaryDir dir;
    const QString list = dir.filePath("hidden.txt");
    // sizeof minus one keeps the embedded NUL. The comment, blank and whitespace-only lines are
    // dropped and the CR is stripped, leaving "/a.jpg", the garbled line and "/b.jpg" as three
    // entries.
    static const char kGarbled[] = "# mine\r\n/a.jpg\r\n\n   \n\xff\xfe\x00zz\n/b.jpg";
    const QByteArray garbled(kGarbled, sizeof kGarbled - 1);
    Write(list, garbled);
    const QStringList read = ReadHiddenPhotos(list);
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[0], "/a.jpg");
    EXPECT_EQ(read[2], "/b.jpg");
    ASSERT_TRUE(AddHiddenPhoto(list, "/c.jpg"));
    // The append first supplies the last line's missing break, then adds "/c.jpg\n", leaving every
    // earlier byte as it was.
    EXPECT_EQ(Bytes(list), garbled + "\n/c.jpg\n");

    // A folder where the list belongs is no list.
    const QString folder = dir.filePath("folder.txt");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(ReadHiddenPhotos(folder).isEmpty());
    EXPECT_FALSE(AddHiddenPhoto(folder, "/c.jpg"));
}

// A disk that fills up while the list is written leaves the list it had.
TEST(HiddenPhotos, AFullDiskLeavesTheListAsItWas)
{
    QTemporaryDir dir;
    const QString list = dir.filePath("hidden.txt");
    ASSERT_TRUE(AddHiddenPhoto(list, "/photos/1.jpg"));
    const QByteArray before = Bytes(list);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the process by default; ignoring it
    // makes the write fail instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The limit is the list's current size, so any longer file cannot be written.
    small.rlim_cur = static_cast<rlim_t>(before.size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool added = AddHiddenPhoto(list, "/photos/a rather long name that does not fit.jpg", &error);
    // The limit and signal are restored before any expectation runs, so a failure cannot leave
    // them changed for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(added);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Bytes(list), before);
    // QDir::Hidden also counts dot-named files, so a temporary file left beside the list would
    // show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"hidden.txt"})) << "no file left behind";
}

}  // namespace
}  // namespace imagesaver::platform
