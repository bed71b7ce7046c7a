#include "platform/platform_start.h"

#include <QString>
#include <QtGlobal>

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace imagesaver::platform;

// Qt's platform plugin ends a display lost while it connects with qFatal.
TEST(QuietPlatformStartDeathTest, AFatalFailureWhileTheDisplayOpensEndsWithStatusOneAndNoOutput)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::unsetenv("IMAGESAVER_DEBUG");
    EXPECT_EXIT(
        {
            BeginQuietPlatformStart();
            qFatal("This application failed to start because no Qt platform plugin could be initialized.");
        },
        ::testing::ExitedWithCode(1), "^$");
    // Once the display is open, a fatal failure is what it was before.
    EXPECT_EXIT(
        {
            BeginQuietPlatformStart();
            EndQuietPlatformStart();
            qFatal("a fault of the program");
        },
        ::testing::KilledBySignal(SIGABRT), "a fault of the program");
}

QString seen;
void Remember(QtMsgType, const QMessageLogContext&, const QString& message) { seen += message; }

TEST(QuietPlatformStart, OtherMessagesReachTheHandlerThatWasThere)
{
    QtMessageHandler original = qInstallMessageHandler(Remember);
    BeginQuietPlatformStart();
    qWarning("a warning");
    EndQuietPlatformStart();
    qWarning(" and another");
    qInstallMessageHandler(original);
    EXPECT_EQ(seen, QStringLiteral("a warning and another"));
}

}  // namespace
