// Saving the settings record under faults: a folder that cannot be written,
// and a process killed at any moment of a burst of saves. Either way the
// file is a complete settings file: the old one or the new one, never a mix
// and never cut short.
#include <QDir>
#include <QRandomGenerator>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/full_disk.h"
#include "../support/unprivileged.h"
#include "located_saver.h"
#include "settings/settings_file.h"

namespace imagesaver::settings {

namespace {

const QByteArray kOriginal = "; written by hand\r\n[Set]\r\nImageInterval=5\r\nAuthor=Me\r\n"
                             "[Pictures]\r\n/pictures/a.jpg=1\r\n";

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override { path = saver.Open(tree, QStringLiteral("saver"), kOriginal); }
    QStringList SaverFolder() const { return QDir(tree.Path(QStringLiteral("saver"))).entryList(QDir::Files | QDir::Hidden); }

    TTempTree tree;
    QString path;
    TTestSaver saver;
};

TEST_F(SaveFaults, ReadOnlyFolderKeepsTheFileByteForByte)
{
    const QByteArray folder = QFile::encodeName(tree.Path(QStringLiteral("saver")));
    RunUnprivileged(tree.Path(), [&] {
        ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
        saver.Record().ImageInterval = 30;
        saver.Record().PlayMusic = !saver.Record().PlayMusic;
        saver.Save();
        EXPECT_EQ(TTempTree::Read(path), kOriginal);
        ::chmod(folder.constData(), 0755);
    });
    EXPECT_EQ(TTempTree::Read(path), kOriginal);
    EXPECT_EQ(SaverFolder(), QStringList{QStringLiteral("s.002")});
}

// A write that fails half way (a full disk, a file size limit) must not
// empty the file: the old bytes stay, nothing is left beside them, and the
// save says it failed.
TEST_F(SaveFaults, FailedWriteKeepsTheFileAndReportsTheFailure)
{
    const auto expectSaveFails = [&](const char* fault) {
        saver.Record().ImageInterval = 30;
        saver.Record().ScrName = QString(300, QLatin1Char('n'));
        QString failure;
        EXPECT_FALSE(saver.Save(&failure)) << fault;
        EXPECT_TRUE(failure.contains(path)) << fault << ": " << failure.toStdString();
        EXPECT_EQ(TTempTree::Read(path), kOriginal) << fault;
    };

    // A file size limit fails the write (EFBIG) as an ordinary user too.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(kOriginal.size()), static_cast<rlim_t>(kOriginal.size())};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        expectSaveFails("file size limit");
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the part under the size limit failed";
    EXPECT_EQ(SaverFolder(), QStringList{QStringLiteral("s.002")});

    const TFullDisk disk(tree.Path(QStringLiteral("saver")));
    if (!disk.Mounted())
        GTEST_SKIP() << "a full tmpfs needs root to mount; the size limit case ran";
    path = saver.Open(tree, QStringLiteral("saver"), kOriginal);
    ASSERT_TRUE(disk.Fill());
    expectSaveFails("full disk");
    EXPECT_EQ(SaverFolder(), (QStringList{QStringLiteral(".filler"), QStringLiteral("s.002")}));
}

// A link "N.002" to the program, started by that name, would read the
// program as its settings file (the base name drops ".002") and write into it.
TEST_F(SaveFaults, TheProgramItselfIsNeverReadOrWrittenAsItsSettings)
{
    const QByteArray program = "\x7f" "ELF\n[Set]\nImageInterval=3\n";
    const QString programPath = tree.Write(QStringLiteral("bin/imagesaver"), program);
    const QString link = tree.Path(QStringLiteral("bin/N.002"));
    ASSERT_TRUE(QFile::link(programPath, link));
    saver.OpenProgram(link);
    ASSERT_EQ(saver.File().FileName(), link);
    saver.Record() = TSaverSetting();
    saver.Reload();
    EXPECT_EQ(saver.Record().ImageInterval, TSaverSetting().ImageInterval);
    QString failure;
    EXPECT_FALSE(saver.Save(&failure));
    EXPECT_TRUE(failure.contains(QLatin1String("the program itself"))) << failure.toStdString();
    EXPECT_EQ(TTempTree::Read(programPath), program);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(SaveFaults, KillAtAnyMomentOfASaveBurstLeavesTheOldOrTheNewFile)
{
    // The two complete files the burst alternates between.
    saver.Record().ImageInterval = 11;
    saver.Save();
    const QByteArray first = TTempTree::Read(path);
    saver.Record().ImageInterval = 22;
    saver.Save();
    const QByteArray second = TTempTree::Read(path);
    ASSERT_NE(first, second);
    ASSERT_TRUE(first.startsWith("; written by hand\r\n[Set]\r\nImageInterval=11\r\n"));

    for (int round = 0; round < 40; ++round) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                saver.Record().ImageInterval = i % 2 == 0 ? 11 : 22;
                saver.Save();
            }
        }
        ::usleep(1000 + QRandomGenerator::global()->bounded(30000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const QByteArray now = TTempTree::Read(path);
        ASSERT_TRUE(now == first || now == second) << "round " << round << ": " << now.size() << " bytes";
    }
    // Whatever the kill interrupted, the next save works and reads back.
    saver.Record() = TSaverSetting();
    saver.Reload();
    saver.Record().ImageInterval = 7;
    saver.Save();
    saver.Record() = TSaverSetting();
    saver.Reload();
    EXPECT_EQ(saver.Record().ImageInterval, 7);
}

QByteArray Utf16File(const QString& text)
{
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text)
        bytes.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
    return bytes;
}

TEST_F(SaveFaults, RefusedSaveLeavesEveryByteItDidNotWrite)
{
    const QString text = QStringLiteral("[Set]\r\nImageInterval=5\r\nAuthor=Zo\u00eb \U0001F600\r\n[Pictures]\r\n/p/a.jpg=1\r\n");
    struct Case {
        const char* Name;
        QByteArray File;
    };
    // Files whose text cannot be written back as it is: no key is written,
    // and the file is not rewritten either.
    const Case refused[] = {
        {"UTF-16 with an odd byte at the end", Utf16File(text) + 'x'},
        {"UTF-16 with a lone surrogate", Utf16File(text + QChar(0xD800) + QStringLiteral("\r\n"))},
    };
    for (const Case& c : refused) {
        path = saver.Open(tree, QStringLiteral("saver"), c.File);
        saver.Record().ImageInterval = 30;
        saver.Save();
        EXPECT_EQ(TTempTree::Read(path), c.File) << c.Name;
    }

    // A save stopped halfway (a value that cannot stand in one line) keeps
    // the keys written before, in the file's own encoding, and every other
    // character, the surrogate pair included.
    path = saver.Open(tree, QStringLiteral("saver"), Utf16File(text));
    saver.Record().ImageInterval = 30;
    saver.Record().FontName = QStringLiteral("two\nlines");
    saver.Save();
    const QByteArray saved = TTempTree::Read(path);
    ASSERT_TRUE(saved.startsWith("\xFF\xFE"));
    const QString now = QString::fromUtf16(reinterpret_cast<const char16_t*>(saved.constData() + 2), (saved.size() - 2) / 2);
    EXPECT_TRUE(now.startsWith(QStringLiteral("[Set]\r\nImageInterval=30\r\nAuthor=Zo\u00eb \U0001F600\r\n"))) << now.toStdString();
    EXPECT_TRUE(now.contains(QStringLiteral("\r\n[Pictures]\r\n/p/a.jpg=1\r\n[Caption]\r\nForceHide="))) << now.toStdString();
    EXPECT_FALSE(now.contains(QStringLiteral("FontName")));
    EXPECT_FALSE(now.contains(QStringLiteral("MouseMove")));
}

}  // namespace

}  // namespace imagesaver::settings
