// What holds the show off, played by stand-ins on a bus of the test's own:
// PowerDevil's inhibitions, logind's idle locks and the session's lock,
// media players on MPRIS, and the org.freedesktop.ScreenSaver the watcher
// serves itself. Each source names who holds the session awake, or nobody.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "platform/logind_inhibitors.h"
#include "platform/mpris_players.h"
#include "platform/powerdevil_inhibitors.h"
#include "platform/screensaver_service.h"
#include "platform/session_lock.h"
#include "private_session_bus.h"
#include "wait_until.h"

using namespace imagesaver::platform;

namespace {

constexpr int kWaitMs = 30000;

// What a source has said of who holds the session awake. Sources report
// when their answer comes, which may repeat the last one.
class Holders {
public:
    explicit Holders(InhibitorSource& source) : spy_(&source, &InhibitorSource::Changed) {}
    // Waits until the last report matches `wanted`.
    bool Becomes(const std::function<bool(const QString&)>& wanted)
    {
        QElapsedTimer waited;
        waited.start();
        while (spy_.isEmpty() || !wanted(Last())) {
            const qint64 left = kWaitMs - waited.elapsed();
            if (left <= 0 || !spy_.wait(int(left)))
                return false;
        }
        return true;
    }
    bool Becomes(const QString& holder)
    {
        return Becomes([&holder](const QString& last) { return last == holder; });
    }
    bool BecomesNamed(const QString& name)
    {
        return Becomes([&name](const QString& last) { return last.contains(name); });
    }
    // The last report after a moment for any change to come.
    QString After(int ms = 1500)
    {
        QTest::qWait(ms);
        return spy_.isEmpty() ? QStringLiteral("<none>") : Last();
    }

private:
    QString Last() const { return spy_.last().value(0).toString(); }
    QSignalSpy spy_;
};

class InhibitorSourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateSessionBus::Installed())
            GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
        ASSERT_TRUE(bus.ready);
    }
    PrivateSessionBus bus;
};

}  // namespace

TEST_F(InhibitorSourcesTest, PowerDevilNamesWhoHoldsTheScreenAndNotWhoHoldsOnlySuspend)
{
    const QString service = QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent");
    const QString path = QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent");
    ASSERT_TRUE(bus.StartMock(QStringLiteral("powerdevil"), service));
    ASSERT_TRUE(PowerDevilInhibitors::Offered(bus.Connection()));
    PowerDevilInhibitors source(bus.Connection());
    Holders holders(source);
    EXPECT_TRUE(holders.Becomes(QString()));

    // 1: interrupting a session (suspend) only; 4: the screen.
    bus.CallMock(service, path, QStringLiteral("AddInhibition"), {1u, QStringLiteral("Backup"), QStringLiteral("copying")});
    EXPECT_EQ(holders.After(), QString());
    const uint film = bus.CallMock(service, path, QStringLiteral("AddInhibition"),
                                   {4u, QStringLiteral("Firefox"), QStringLiteral("playing video")})
                          .arguments()
                          .value(0)
                          .toUInt();
    // The list names everyone; Backup is in it too, as Plasma lists it.
    EXPECT_TRUE(holders.BecomesNamed(QStringLiteral("Firefox")));
    bus.CallMock(service, path, QStringLiteral("ReleaseInhibition"), {film});
    EXPECT_TRUE(holders.Becomes(QString()));
}

TEST_F(InhibitorSourcesTest, LogindNamesIdleBlockersOnlyAndItsLockEndsTheShow)
{
    const QString service = QStringLiteral("org.freedesktop.login1");
    const QString path = QStringLiteral("/org/freedesktop/login1");
    ASSERT_TRUE(bus.StartMock(QStringLiteral("logind"), service));
    LogindInhibitors source(bus.Connection());
    Holders holders(source);
    EXPECT_TRUE(holders.Becomes(QString()));

    struct Lock {
        const char* What;
        const char* Mode;
        const char* Expected;  // the holder named once it is taken
    };
    const Lock locks[] = {
        {"sleep:shutdown", "block", ""},  // not idle
        {"idle", "delay", ""},            // only delays
        {"handle-lid-switch:idle", "block", "mpv (watching a film)"},
    };
    for (const Lock& lock : locks) {
        SCOPED_TRACE(lock.What);
        bus.CallMock(service, path, QStringLiteral("AddInhibitor"),
                     {QLatin1String(lock.What), QStringLiteral("mpv"), QStringLiteral("watching a film"), QLatin1String(lock.Mode)});
        const QString expected = QLatin1String(lock.Expected);
        if (expected.isEmpty())
            EXPECT_EQ(holders.After(), QString());
        else
            EXPECT_TRUE(holders.Becomes(expected)) << holders.After().toStdString();
        bus.CallMock(service, path, QStringLiteral("RemoveInhibitors"));
        EXPECT_TRUE(holders.Becomes(QString()));
    }

    // The session's lock screen, as logind tells it: LockedHint.
    SessionLock lock(bus.Connection(), bus.Connection(), false);
    QSignalSpy active(&lock, &SessionLock::ActiveChanged);
    bus.CallMock(service, path, QStringLiteral("SetLockedHint"), {true});
    ASSERT_TRUE(active.wait(kWaitMs));
    EXPECT_TRUE(lock.Active());
    bus.CallMock(service, path, QStringLiteral("SetLockedHint"), {false});
    ASSERT_TRUE(active.wait(kWaitMs));
    EXPECT_FALSE(lock.Active());
    // A locker that has once set LockedHint is trusted: input at its lock
    // screen does not unlock.
    bus.CallMock(service, path, QStringLiteral("SetLockedHint"), {true});
    ASSERT_TRUE(active.wait(kWaitMs));
    lock.InputSeen();
    EXPECT_TRUE(lock.Active());
}

// logind's Lock signal where the locker never sets LockedHint (swaylock run by
// swayidle, i3lock by xss-lock) and says nothing on unlocking: locked until
// the user's next input. The watcher asks logind to lock the same way.
TEST_F(InhibitorSourcesTest, LogindLockWithoutLockedHintLastsUntilInput)
{
    const QString service = QStringLiteral("org.freedesktop.login1");
    ASSERT_TRUE(bus.StartMock(QStringLiteral("logind"), service));
    SessionLock lock(bus.Connection(), bus.Connection(), false);
    QSignalSpy active(&lock, &SessionLock::ActiveChanged);
    // Once its session is known, the watcher's lock request reaches logind,
    // which sends the Lock signal.
    ASSERT_TRUE(test_support::WaitUntil([&] {
        lock.RequestLock();
        return active.wait(500);
    }, kWaitMs));
    EXPECT_TRUE(lock.Active());
    lock.InputSeen();
    EXPECT_FALSE(lock.Active());
}

TEST_F(InhibitorSourcesTest, MprisFilmHoldsTheShowOffAndMusicOnlyWhenAsked)
{
    const QString service = QStringLiteral("org.mpris.MediaPlayer2.standin");
    const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
    ASSERT_TRUE(bus.StartMock(QStringLiteral("mpris_player"), service, QStringLiteral(R"({"Identity": "Stand-in"})")));
    MprisPlayers players(bus.Connection(), false);
    Holders holders(players);
    EXPECT_TRUE(holders.Becomes(QString()));

    bus.CallMock(service, path, QStringLiteral("Play"), {QStringLiteral("file:///home/me/Music/song.flac")});
    EXPECT_EQ(holders.After(), QString()) << "music holds nothing off unless the user asked";
    players.SetAnyPlayer(true);
    EXPECT_TRUE(holders.BecomesNamed(QStringLiteral("Stand-in")));
    players.SetAnyPlayer(false);
    EXPECT_TRUE(holders.Becomes(QString()));

    bus.CallMock(service, path, QStringLiteral("Play"), {QStringLiteral("file:///home/me/Videos/holiday.mkv")});
    EXPECT_TRUE(holders.BecomesNamed(QStringLiteral("Stand-in")));
    bus.CallMock(service, path, QStringLiteral("Stop"));
    EXPECT_TRUE(holders.Becomes(QString()));

    // A player that leaves the bus while playing holds nothing any more.
    bus.CallMock(service, path, QStringLiteral("Play"), {QStringLiteral("file:///home/me/Videos/holiday.mkv")});
    EXPECT_TRUE(holders.BecomesNamed(QStringLiteral("Stand-in")));
    bus.StopMocks();
    EXPECT_TRUE(holders.Becomes(QString()));
}

TEST_F(InhibitorSourcesTest, ServedScreenSaverHoldsUntilUnInhibitOrTheClientLeaves)
{
    const QString name = QStringLiteral("org.freedesktop.ScreenSaver");
    std::unique_ptr<ScreenSaverService> served = ScreenSaverService::ServeIfUnowned(bus.Connection());
    ASSERT_TRUE(served);
    Holders holders(*served);
    // A second watcher finds the name taken and serves nothing.
    EXPECT_FALSE(ScreenSaverService::ServeIfUnowned(QDBusConnection::connectToBus(bus.address, QStringLiteral("second"))));
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));

    const auto call = [&](const QString& client, const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(name, QStringLiteral("/org/freedesktop/ScreenSaver"), name, method);
        message.setArguments(arguments);
        // Served in this process: the answer needs this thread's event loop.
        QDBusPendingCall pending = QDBusConnection::connectToBus(bus.address, client).asyncCall(message, kWaitMs);
        QElapsedTimer waited;
        waited.start();
        while (!pending.isFinished() && waited.elapsed() < kWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pending.reply();
    };
    const QDBusMessage cookie = call(QStringLiteral("browser"), QStringLiteral("Inhibit"),
                                     {QStringLiteral("Firefox"), QStringLiteral("video playing")});
    ASSERT_EQ(cookie.type(), QDBusMessage::ReplyMessage) << cookie.errorMessage().toStdString();
    EXPECT_TRUE(holders.BecomesNamed(QStringLiteral("Firefox")));
    call(QStringLiteral("browser"), QStringLiteral("UnInhibit"), {cookie.arguments().value(0)});
    EXPECT_TRUE(holders.Becomes(QString()));

    // A UnInhibit of someone else's cookie changes nothing; the player's
    // inhibitor goes when the player leaves the bus.
    const QDBusMessage held = call(QStringLiteral("player"), QStringLiteral("Inhibit"), {QStringLiteral("mpv"), QStringLiteral("film")});
    EXPECT_TRUE(holders.BecomesNamed(QStringLiteral("mpv")));
    call(QStringLiteral("browser"), QStringLiteral("UnInhibit"), {held.arguments().value(0)});
    EXPECT_TRUE(holders.After().contains(QStringLiteral("mpv")));
    QDBusConnection::disconnectFromBus(QStringLiteral("player"));
    EXPECT_TRUE(holders.Becomes(QString()));
    QDBusConnection::disconnectFromBus(QStringLiteral("browser"));
}

// The stand-ins themselves: one that ends right after taking its name (here
// on parameters it cannot read) is reported at once, not found missing by a
// test that then waits out its timeout.
TEST_F(InhibitorSourcesTest, StandInThatEndsAfterTakingItsNameIsReported)
{
    EXPECT_FALSE(bus.StartMock(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"), QStringLiteral("{not json")));
    EXPECT_TRUE(bus.StartMock(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1")));
}
