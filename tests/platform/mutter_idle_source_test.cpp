// Mutter's idle monitor, played by a stand-in on a bus of the test's own.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QSignalSpy>

#include "platform/mutter_idle_source.h"
#include "private_session_bus.h"

using imagesaver::platform::MutterIdleSource;
using namespace std::chrono_literals;

namespace {

const QString kMutter = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");

// The watches the stand-in holds, as (id, interval ms).
std::vector<std::pair<uint, quint64>> Watches(const PrivateSessionBus& bus)
{
    const QDBusMessage reply = bus.CallMock(kMutter, kPath, QStringLiteral("Watches"));
    std::vector<std::pair<uint, quint64>> watches;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return watches;
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        uint id = 0;
        quint64 interval = 0;
        list.beginStructure();
        list >> id >> interval;
        list.endStructure();
        watches.emplace_back(id, interval);
    }
    list.endArray();
    return watches;
}

// Waits until the stand-in holds `count` watches (calls are asynchronous).
bool WaitForWatches(const PrivateSessionBus& bus, std::size_t count)
{
    for (int i = 0; i < 300; ++i) {
        if (Watches(bus).size() == count)
            return true;
        QSignalSpy(qApp, &QObject::destroyed).wait(20);
    }
    return false;
}

class MutterIdleSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateSessionBus::Installed())
            GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
        ASSERT_TRUE(bus.ready);
        ASSERT_TRUE(bus.StartMock(QStringLiteral("mutter_idle_monitor"), kMutter));
    }
    PrivateSessionBus bus;
};

}  // namespace

TEST_F(MutterIdleSourceTest, ReportsEachIdlePeriodAndTheInputAfterIt)
{
    ASSERT_TRUE(MutterIdleSource::Offered(bus.Connection()));
    MutterIdleSource source(bus.Connection());
    QSignalSpy idle(&source, &MutterIdleSource::Idle);
    QSignalSpy active(&source, &MutterIdleSource::Active);
    QSignalSpy failed(&source, &MutterIdleSource::Failed);
    source.Watch(90s);
    ASSERT_TRUE(WaitForWatches(bus, 1));
    EXPECT_EQ(Watches(bus).front().second, 90000u);

    for (int period = 0; period < 2; ++period) {
        bus.CallMock(kMutter, kPath, QStringLiteral("BecomeIdle"));
        // The report may already have come while the stand-in was called.
        ASSERT_TRUE(idle.size() > period || idle.wait(10000));
        // One user-active watch beside the idle watch, for the next input.
        ASSERT_TRUE(WaitForWatches(bus, 2));
        bus.CallMock(kMutter, kPath, QStringLiteral("BecomeActive"));
        ASSERT_TRUE(active.size() > period || active.wait(10000));
    }
    EXPECT_EQ(idle.size(), 2);
    EXPECT_EQ(active.size(), 2);
    EXPECT_TRUE(failed.isEmpty());
}

// Mutter replies before a watch can fire, but Qt may hand the firing over
// first; the stand-in sends them in that order to make it certain.
TEST_F(MutterIdleSourceTest, AWatchThatFiresBeforeItsReplyIsStillReported)
{
    bus.CallMock(kMutter, kPath, QStringLiteral("FireNextAddsAtOnce"), {QVariant::fromValue(2u)});
    MutterIdleSource source(bus.Connection());
    QSignalSpy idle(&source, &MutterIdleSource::Idle);
    QSignalSpy active(&source, &MutterIdleSource::Active);
    source.Watch(90s);
    ASSERT_TRUE(idle.size() > 0 || idle.wait(10000));
    ASSERT_TRUE(active.size() > 0 || active.wait(10000));
    EXPECT_EQ(idle.size(), 1);
    EXPECT_EQ(active.size(), 1);
}

TEST_F(MutterIdleSourceTest, ReArmingAndStoppingRemoveTheWatches)
{
    MutterIdleSource source(bus.Connection());
    QSignalSpy idle(&source, &MutterIdleSource::Idle);
    source.Watch(60s);
    source.Watch(120s);  // the first reply may come after this: its watch goes too
    ASSERT_TRUE(WaitForWatches(bus, 1));
    EXPECT_EQ(Watches(bus).front().second, 120000u);
    source.Stop();
    ASSERT_TRUE(WaitForWatches(bus, 0));
    bus.CallMock(kMutter, kPath, QStringLiteral("BecomeIdle"));
    EXPECT_FALSE(idle.wait(300));
}

TEST_F(MutterIdleSourceTest, FailsWhenMutterLeavesTheBus)
{
    MutterIdleSource source(bus.Connection());
    QSignalSpy failed(&source, &MutterIdleSource::Failed);
    source.Watch(60s);
    ASSERT_TRUE(WaitForWatches(bus, 1));
    bus.StopMocks();
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_FALSE(MutterIdleSource::Offered(bus.Connection()));
}
