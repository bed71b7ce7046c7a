/*
 * Checks small platform helpers. It parses an X11 window id from text and from
 * XSCREENSAVER_WINDOW, and it checks a cursor counter that blanks the pointer through Qt's
 * override cursor. It also checks that termination signals reach a callback from the event loop
 * rather than from inside the signal handler.
 */
#include "platform/cursor_count.h"
#include "platform/termination_signals.h"
#include "platform/x11_window.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(X11WindowId, HexadecimalDecimalAndGarbage)
{
    struct Case { const char* text; std::optional<std::uint32_t> id; };
    // Hex with either prefix case, decimal and surrounding spaces are accepted up to 0xFFFFFFFF.
    // Zero, a bare prefix, a sign, trailing junk, 2^32, a bad hex digit and a "$" prefix all give
    // no id.
    const Case cases[] = {
        {"0x1a00007", 0x1a00007u}, {"0X1A00007", 0x1a00007u}, {"27262983", 27262983u},
        {" 42 ", 42u},             {"4294967295", 0xFFFFFFFFu},
        {"", std::nullopt},        {"0", std::nullopt},       {"0x", std::nullopt},
        {"-5", std::nullopt},      {"12abc", std::nullopt},   {"4294967296", std::nullopt},
        {"0xg1", std::nullopt},    {"$10", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imagesaver::platform::ParseX11WindowId(QString::fromLatin1(c.text)), c.id) << c.text;
}

TEST(X11WindowId, FromXScreenSaverEnvironment)
{
    // A malformed value and an unset variable both give no window.
    qputenv("XSCREENSAVER_WINDOW", "0x2c00005");
    EXPECT_EQ(imagesaver::platform::XScreenSaverWindowFromEnvironment(), 0x2c00005u);
    qputenv("XSCREENSAVER_WINDOW", "nonsense");
    EXPECT_FALSE(imagesaver::platform::XScreenSaverWindowFromEnvironment());
    qunsetenv("XSCREENSAVER_WINDOW");
    EXPECT_FALSE(imagesaver::platform::XScreenSaverWindowFromEnvironment());
}

TEST(CursorCount, BlankWhileBelowZero)
{
    // The counter is process-wide, so the test starts from a known zero.
    imagesaver::platform::ResetCursorCount();
    // false lowers the count by one and true raises it. The blank cursor is set at -1, stays at -2
    // and -1, and is removed on the way back to 0. At 1 no override cursor is pushed.
    EXPECT_EQ(imagesaver::platform::ShowCursorCount(false), -1);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_EQ(imagesaver::platform::ShowCursorCount(false), -2);
    EXPECT_EQ(imagesaver::platform::ShowCursorCount(true), -1);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_EQ(imagesaver::platform::ShowCursorCount(true), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(imagesaver::platform::ShowCursorCount(true), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    imagesaver::platform::ResetCursorCount();
    EXPECT_EQ(imagesaver::platform::CursorDisplayCount(), 0);
}

TEST(TerminationSignals, HandledOnTheEventLoop)
{
    for (int sent : {SIGTERM, SIGINT}) {
        int received = 0;
        // Installed again for each signal, so each pass gets a fresh callback writing its own
        // received.
        ASSERT_TRUE(imagesaver::platform::InstallTerminationHandler([&](int signalNumber) { received = signalNumber; }));
        std::raise(sent);
        // raise runs the handler before it returns, so a still-zero value shows the callback is
        // deferred to the event loop.
        EXPECT_EQ(received, 0);  // not inside the signal handler
        QElapsedTimer waited;
        waited.start();
        // Waits at most 10 s in slices of up to 100 ms for the deferred callback.
        while (received == 0 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        EXPECT_EQ(received, sent);
    }
    imagesaver::platform::RemoveTerminationHandler();
}

}  // namespace
