// The picture folder taken over from XScreenSaver's settings file.
#include <gtest/gtest.h>

#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/xscreensaver_settings.h"
#include "temp_tree.h"

namespace imagesaver::platform {

TEST(XScreenSaverSettings, ImageFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"mode:\t\trandom\nimageDirectory:\t/srv/photos\ntextMode:\tdate\n", "/srv/photos"},
        {"imageDirectory:\t~/Pictures/Holidays 2024  \n", "~/Pictures/Holidays 2024"},
        {"imageDirectory: ~\n", "~"},
        {"imageDirectory:\t\n", ""},
        {"imageDirectory:\thttps://example.com/feed.rss\n", ""},  // a feed, not a folder
        {"# imageDirectory is not set\nmode: one\n", ""},
        {"imageDirectory: /a\nimageDirectory: /b\n", "/b"},
        {"chooseRandomImages: True\r\nimageDirectory:\t/c\r\n", "/c"},
    };
    for (const auto& [text, folder] : cases)
        EXPECT_EQ(ImageFolderFromXScreenSaverFile(QString::fromUtf8(text)), QString::fromUtf8(folder)) << text;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// ~/.xscreensaver replaced by something that is not a file: the show starts
// at once with no folder taken over, and memory stays bounded.
TEST(XScreenSaverSettings, ANonRegularFileIsNotRead)
{
    TTempTree tree;
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(tree.Path()));
    const QByteArray path = QFile::encodeName(tree.Path(QStringLiteral(".xscreensaver")));
    const std::function<void()> makers[] = {
        [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); },
        [&] { ASSERT_EQ(::symlink("/dev/zero", path.constData()), 0); },
        [&] { tree.Write(QStringLiteral(".xscreensaver"), QByteArray(kMaxXScreenSaverFileSize, '\n') + "imageDirectory: /p\n"); },
    };
    for (const auto& make : makers) {
        QFile::remove(tree.Path(QStringLiteral(".xscreensaver")));
        make();
        // In a child, so that a hang or a runaway read ends the test instead
        // of the suite.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(10);
            // AddressSanitizer reserves terabytes of address space up front,
            // so there the alarm alone bounds a runaway read.
            if (!kAddressSanitizer) {
                const rlimit memory{512u << 20, 512u << 20};
                ::setrlimit(RLIMIT_AS, &memory);
            }
            ::_exit(XScreenSaverImageFolder().isEmpty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << path.constData() << " status " << status;
    }
    tree.Write(QStringLiteral(".xscreensaver"), "imageDirectory: /p\n");
    EXPECT_EQ(XScreenSaverImageFolder(), QStringLiteral("/p"));
    qputenv("HOME", home);
}

}  // namespace imagesaver::platform
