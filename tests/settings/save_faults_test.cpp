// Saving the settings record under faults: a folder that cannot be written,
// and a process killed at any moment of a burst of saves. Either way the
// file is a complete settings file: the old one or the new one, never a mix
// and never cut short.
#include <QDir>
#include <QRandomGenerator>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/unprivileged.h"
#include "located_saver.h"
#include "settings/settings_file.h"

namespace {

const QByteArray kOriginal = "; written by hand\r\n[Set]\r\nImageInterval=5\r\nAuthor=Me\r\n"
                             "[Pictures]\r\n/pictures/a.jpg=1\r\n";

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override { path = LocateSaver(tree, QStringLiteral("saver"), kOriginal); }
    QStringList SaverFolder() const { return QDir(tree.Path(QStringLiteral("saver"))).entryList(QDir::Files | QDir::Hidden); }

    TTempTree tree;
    QString path;
};

TEST_F(SaveFaults, ReadOnlyFolderKeepsTheFileByteForByte)
{
    const QByteArray folder = QFile::encodeName(tree.Path(QStringLiteral("saver")));
    RunUnprivileged(tree.Path(), [&] {
        ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
        SaverSettings.ImageInterval = 30;
        SaverSettings.PlayMusic = !SaverSettings.PlayMusic;
        SaveSettings();
        EXPECT_EQ(TTempTree::Read(path), kOriginal);
        ::chmod(folder.constData(), 0755);
    });
    EXPECT_EQ(TTempTree::Read(path), kOriginal);
    EXPECT_EQ(SaverFolder(), QStringList{QStringLiteral("s.002")});
}

TEST_F(SaveFaults, KillAtAnyMomentOfASaveBurstLeavesTheOldOrTheNewFile)
{
    // The two complete files the burst alternates between.
    SaverSettings.ImageInterval = 11;
    SaveSettings();
    const QByteArray first = TTempTree::Read(path);
    SaverSettings.ImageInterval = 22;
    SaveSettings();
    const QByteArray second = TTempTree::Read(path);
    ASSERT_NE(first, second);
    ASSERT_TRUE(first.startsWith("; written by hand\r\n[Set]\r\nImageInterval=11\r\n"));

    for (int round = 0; round < 40; ++round) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                SaverSettings.ImageInterval = i % 2 == 0 ? 11 : 22;
                SaveSettings();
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
    SaverSettings = TSaverSetting();
    LoadSettings();
    SaverSettings.ImageInterval = 7;
    SaveSettings();
    SaverSettings = TSaverSetting();
    LoadSettings();
    EXPECT_EQ(SaverSettings.ImageInterval, 7);
}

}  // namespace
