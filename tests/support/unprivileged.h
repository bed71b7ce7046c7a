#pragma once
// Runs a piece of a test as an ordinary user. Permission faults (a read-only
// folder, a protected file) mean nothing to root, and CI runs as root: there
// the body runs in a child process that has given up root for the "nobody"
// user, after `tree` has been handed to that user. As any other user the
// body simply runs here.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

inline void RunUnprivileged(const QString& tree, const std::function<void()>& body)
{
    if (::geteuid() != 0) {
        body();
        return;
    }
    constexpr uid_t kNobody = 65534;
    std::error_code ignored;
    const std::filesystem::path root(QFile::encodeName(tree).constData());
    ::chown(root.c_str(), kNobody, kNobody);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored))
        ::lchown(entry.path().c_str(), kNobody, kNobody);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged part crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged part failed (its messages are above)";
}
