/*
 * Checks the screen-saver password hooks against a per-user store written into a private temporary
 * config directory, and the cursor display count that starting and ending a show leave behind. The
 * fixture points XDG_CONFIG_HOME at its QTemporaryDir and zeroes the cursor count before and after
 * each test, so no count leaks between tests. WriteStore has to run after SetUp, because it writes
 * into that directory.
 */
#include "show/saver_password.h"

#include "platform/cursor_count.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace imagesaver::show {

namespace {

class SaverPasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config_.isValid());
        // Every store read in these tests goes to the temporary directory, not to the user's own
        // configuration.
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        imagesaver::platform::ResetCursorCount();
    }
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_HOME");
        imagesaver::platform::ResetCursorCount();
    }

    void WriteStore(const QByteArray& text)
    {
        ASSERT_TRUE(QDir().mkpath(config_.filePath("imagesaver")));
        QFile file(config_.filePath("imagesaver/registry.ini"));
        // Truncate lets each loop case replace the previous case's text instead of adding to it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir config_;
};

TEST_F(SaverPasswordTest, FlagFromThePerUserStore)
{
    struct Case { const char* store; bool inUse; };
    // The section name matches regardless of case, any nonzero integer turns the flag on, and a
    // missing key, a non-integer or an empty store leaves it off.
    const Case cases[] = {
        {"", false},
        {"[Control Panel\\desktop]\nScreenSaveUsePassword=0\n", false},
        {"[Control Panel\\desktop]\nScreenSaveUsePassword=1\n", true},
        {"[control panel\\Desktop]\nScreenSaveUsePassword=2\n", true},
        {"[Control Panel\\desktop]\nScreenSaveUsePassword=yes\n", false},  // not an integer: no password
        {"[Control Panel\\desktop]\nOther=1\n", false},
    };
    for (const Case& c : cases) {
        WriteStore(c.store);
        EXPECT_EQ(SaverPasswordInUse(), c.inUse) << c.store;
        // No provider in this build: the show may always close.
        EXPECT_TRUE(VerifySaverPassword(0, true)) << c.store;
        EXPECT_EQ(imagesaver::platform::CursorDisplayCount(), 0) << c.store;  // shown for the check, hidden again
    }
}

TEST(SaverRunning, CursorPairingOverAShow)
{
    imagesaver::platform::ResetCursorCount();
    // ShowCursor off: hidden while running, visible after.
    SetSaverRunning(true, true);
    EXPECT_EQ(imagesaver::platform::CursorDisplayCount(), -1);
    SetSaverRunning(false, true);
    EXPECT_EQ(imagesaver::platform::CursorDisplayCount(), 0);
    // ShowCursor on: untouched at the start, one above 0 after the end.
    SetSaverRunning(true, false);
    EXPECT_EQ(imagesaver::platform::CursorDisplayCount(), 0);
    SetSaverRunning(false, true);
    EXPECT_EQ(imagesaver::platform::CursorDisplayCount(), 1);
    imagesaver::platform::ResetCursorCount();
    EXPECT_EQ(ChangeSaverPassword(1234), -1);
}

}  // namespace

}  // namespace imagesaver::show
