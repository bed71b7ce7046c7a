// The Wayland and X11 idle sources against real servers: headless sway
// (org_kde_kwin_idle), KWin (ext-idle-notify-v1), mutter (neither: its idle
// monitor is on D-Bus) and an Xvfb of the test's own (IDLETIME).
#include "platform/wayland_idle_source.h"
#include "platform/x11_idle_source.h"

#include "../support/headless_compositor.h"
#include "../support/private_x_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace {

using imagesaver::platform::IdleSource;
using imagesaver::platform::IdleSourceOpening;
using namespace std::chrono_literals;
using Kind = HeadlessCompositor::Kind;

// Generous waits: CI shares two cores between many programs.
constexpr int kSignalWaitMs = 15000;

// What the source reported and when, counted from Watch().
struct Recorder {
    explicit Recorder(IdleSource* source)
        : idle(source, &IdleSource::Idle), active(source, &IdleSource::Active), failed(source, &IdleSource::Failed)
    {
    }
    QSignalSpy idle;
    QSignalSpy active;
    QSignalSpy failed;
};

bool WaitFor(QSignalSpy& spy, int count, int timeoutMs = kSignalWaitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (spy.count() < count && waited.elapsed() < timeoutMs)
        spy.wait(int(std::max<qint64>(1, timeoutMs - waited.elapsed())));
    return spy.count() >= count;
}

// Latencies go to the test's output for the record; nothing asserts speed.
void Note(const std::string& what, qint64 ms)
{
    std::cout << "[ figure ] " << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ": " << what
              << " " << ms << " ms" << std::endl;
}

// Watch(1 s): Idle() once the timeout has passed, not before; Active() on a
// key (the figures include the key tool's start, and wtype's pause on sway);
// then Idle() again, as the watch goes on by itself.
void CheckIdleActiveIdle(IdleSource* source, const std::function<bool()>& pressKey)
{
    Recorder seen(source);
    QElapsedTimer clock;
    clock.start();
    source->Watch(1000ms);
    ASSERT_TRUE(WaitFor(seen.idle, 1));
    const qint64 idleAfter = clock.elapsed();
    EXPECT_GE(idleAfter, 900);  // KWin's coarse timers may fire up to 5% early
    Note("idle -> Idle() after a 1000 ms timeout", idleAfter);
    EXPECT_EQ(seen.active.count(), 0);

    clock.restart();
    ASSERT_TRUE(pressKey());
    ASSERT_TRUE(WaitFor(seen.active, 1));
    Note("key -> Active()", clock.elapsed());
    EXPECT_TRUE(WaitFor(seen.idle, 2));
    EXPECT_EQ(seen.active.count(), 1);
    EXPECT_EQ(seen.failed.count(), 0);
}

struct WaylandCase {
    Kind kind;
    const char* sourceName;
};

class WaylandIdle : public ::testing::TestWithParam<WaylandCase> {
protected:
    void SetUp() override
    {
        const QString missing = HeadlessCompositor::Missing(GetParam().kind);
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is needed";
        compositor_ = std::make_unique<HeadlessCompositor>(GetParam().kind);
        ASSERT_TRUE(compositor_->ready) << "see " << compositor_->LogPath().toStdString();
        Note(HeadlessCompositor::KindName(GetParam().kind).toStdString() + " ready after", compositor_->startMs);
        IdleSourceOpening opening = imagesaver::platform::OpenWaylandIdleSource(compositor_->Socket());
        ASSERT_NE(opening.source, nullptr) << opening.whyNot.toStdString();
        source_ = std::move(opening.source);
        EXPECT_EQ(source_->Name(), QLatin1String(GetParam().sourceName));
    }

    std::unique_ptr<HeadlessCompositor> compositor_;
    std::unique_ptr<IdleSource> source_;
};

TEST_P(WaylandIdle, IdleAfterTheTimeoutThenActiveOnAKeyThenIdleAgain)
{
    CheckIdleActiveIdle(source_.get(), [&] { return compositor_->PressKey("a"); });
}

TEST_P(WaylandIdle, AHeldIdleInhibitorKeepsItQuietAndReleasingItLetsIdleCome)
{
    Recorder seen(source_.get());
    QProcess inhibitor;
    inhibitor.setProcessEnvironment(compositor_->ClientEnvironment(QDir::tempPath()));
    inhibitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    inhibitor.start(HeadlessCompositor::TestClient(), {"inhibit"});
    ASSERT_TRUE(inhibitor.waitForReadyRead(kSignalWaitMs));
    ASSERT_EQ(inhibitor.readLine().trimmed(), "inhibiting");

    source_->Watch(500ms);
    EXPECT_FALSE(WaitFor(seen.idle, 1, 3000)) << "idle came while an inhibitor was held";

    inhibitor.closeWriteChannel();  // lets go of the inhibitor and ends
    EXPECT_TRUE(inhibitor.waitForFinished(kSignalWaitMs));
    EXPECT_TRUE(WaitFor(seen.idle, 1));
}

TEST_P(WaylandIdle, RearmingForgetsTheIdlePeriodUnderWayAndAGoneCompositorFailsTheSource)
{
    Recorder seen(source_.get());
    source_->Watch(60s);
    source_->Watch(800ms);
    ASSERT_TRUE(WaitFor(seen.idle, 1));
    source_->Watch(60s);  // idle already: the new watch starts quiet
    EXPECT_FALSE(WaitFor(seen.idle, 2, 1500));
    ASSERT_TRUE(compositor_->PressKey("a"));
    EXPECT_FALSE(WaitFor(seen.active, 1, 1500)) << "Active() without an Idle() of the new watch";

    compositor_->Kill();
    ASSERT_TRUE(WaitFor(seen.failed, 1));
    EXPECT_FALSE(seen.failed.front().front().toString().isEmpty());
    source_->Watch(1s);  // harmless after the failure
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandIdle,
                         ::testing::Values(WaylandCase{Kind::Sway, "org_kde_kwin_idle"},
                                           WaylandCase{Kind::KWin, "ext-idle-notify-v1"}),
                         [](const auto& info) { return HeadlessCompositor::KindName(info.param.kind).toStdString(); });

TEST(WaylandIdleOpening, SaysWhyWhenTheCompositorOffersNoIdleProtocolOrCannotBeReached)
{
    IdleSourceOpening nowhere = imagesaver::platform::OpenWaylandIdleSource("/nonexistent/wayland-0");
    EXPECT_EQ(nowhere.source, nullptr);
    EXPECT_TRUE(nowhere.whyNot.contains("cannot connect")) << nowhere.whyNot.toStdString();

    if (!HeadlessCompositor::Missing(Kind::Mutter).isEmpty())
        GTEST_SKIP() << "mutter is needed";
    HeadlessCompositor mutter(Kind::Mutter);
    ASSERT_TRUE(mutter.ready) << "see " << mutter.LogPath().toStdString();
    Note("mutter ready after", mutter.startMs);
    IdleSourceOpening opening = imagesaver::platform::OpenWaylandIdleSource(mutter.Socket());
    EXPECT_EQ(opening.source, nullptr);
    EXPECT_TRUE(opening.whyNot.contains("neither")) << opening.whyNot.toStdString();
}

class X11Idle : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateXServer::Installed() || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        ASSERT_TRUE(server_.ready);
        IdleSourceOpening opening = imagesaver::platform::OpenX11IdleSource(server_.name);
        ASSERT_NE(opening.source, nullptr) << opening.whyNot.toStdString();
        source_ = std::move(opening.source);
        EXPECT_EQ(source_->Name(), QLatin1String("XSync IDLETIME"));
    }

    bool PressKey()
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", server_.name);
        tool.setProcessEnvironment(environment);
        tool.start("xdotool", {"key", "shift"});
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    }

    PrivateXServer server_{"640x480x24", {"-noreset"}, 140};
    std::unique_ptr<IdleSource> source_;
};

TEST_F(X11Idle, IdleAfterTheTimeoutThenActiveOnAKeyThenIdleAgain)
{
    ASSERT_TRUE(PressKey());
    CheckIdleActiveIdle(source_.get(), [&] { return PressKey(); });
}

// The server has counted idle time before the watch began: the period still
// counts from Watch(), and input before it ends starts it afresh.
TEST_F(X11Idle, ThePeriodCountsFromWatchOrTheLastInputWhicheverIsLater)
{
    constexpr auto kPeriod = 3000ms;
    Recorder seen(source_.get());
    QThread::msleep(1500);  // idle since the server started
    QElapsedTimer clock;
    clock.start();
    source_->Watch(kPeriod);
    QThread::msleep(600);
    // Taken before the key tool starts: the key lands at this moment or
    // later, however slowly the tool starts, so idle counted from the key
    // comes no sooner than a full period after it. The period leaves the
    // tool seconds to land its key before the watch would end.
    const qint64 keyAt = clock.elapsed();
    ASSERT_TRUE(PressKey());
    ASSERT_TRUE(WaitFor(seen.idle, 1));
    EXPECT_GE(clock.elapsed() - keyAt, kPeriod.count() - 50) << "idle counted from before the key";
    EXPECT_EQ(seen.active.count(), 0) << "input before idle is no return from idle";
}

TEST_F(X11Idle, RearmingWhileIdleStartsQuietAndALostServerFailsTheSource)
{
    Recorder seen(source_.get());
    source_->Watch(500ms);
    ASSERT_TRUE(WaitFor(seen.idle, 1));
    source_->Watch(60s);
    ASSERT_TRUE(PressKey());
    EXPECT_FALSE(WaitFor(seen.active, 1, 1500)) << "Active() without an Idle() of the new watch";

    server_.Kill();
    ASSERT_TRUE(WaitFor(seen.failed, 1));
    source_->Stop();  // harmless after the failure
}

TEST(X11IdleOpening, SaysWhyWhenTheServerCannotBeReached)
{
    const IdleSourceOpening opening = imagesaver::platform::OpenX11IdleSource(":4987");
    EXPECT_EQ(opening.source, nullptr);
    EXPECT_TRUE(opening.whyNot.contains("cannot connect")) << opening.whyNot.toStdString();
}

}  // namespace
