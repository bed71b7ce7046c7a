#include "platform/x11_idle_source.h"

#include "platform/debug_log.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstring>
#include <vector>
#include <limits>

// After every Qt header: Xlib's macros clash with names in Qt's.
#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

namespace imagesaver::platform {

namespace {

// The server's IDLETIME counter holds the milliseconds since the last input
// on any device. Two server-side alarms on it carry the whole watch:
//
// - the idle alarm fires when the counter reaches the timeout. Right after
//   Watch() the user may already have been idle for a while, yet the period
//   counts from Watch() as it does on Wayland: the alarm then waits for the
//   counter's value at Watch() plus the timeout, and a reset alarm says when
//   input has brought the counter back to zero, where the plain timeout
//   takes over.
// - the input alarm, armed while idle (and while the first period counts
//   from Watch()), fires when the counter falls, that is on input.
//
// Alarms that have fired become inactive; each is replaced by a new one.
class X11IdleSource final : public IdleSource {
public:
    static IdleSourceOpening Open(const QString& displayName);
    ~X11IdleSource() override;

    QString Name() const override { return QStringLiteral("XSync IDLETIME"); }
    void Watch(std::chrono::milliseconds timeout) override;
    void Stop() override;

private:
    X11IdleSource(Display* display, XSyncCounter counter, int eventBase)
        : display_(display), counter_(counter), eventBase_(eventBase)
    {
    }
    std::int64_t CounterValue();
    XSyncAlarm CreateAlarm(XSyncTestType test, std::int64_t value);
    void DestroyAlarm(XSyncAlarm& alarm);
    void ReadEvents();
    void AlarmFired(XSyncAlarm alarm);
    void Fail(const QString& why);
    static void ConnectionLost(Display*, void* source);

    Display* display_;
    XSyncCounter counter_;
    int eventBase_;
    QSocketNotifier* readable_ = nullptr;
    std::int64_t timeoutMs_ = 0;
    bool watching_ = false;
    bool idle_ = false;
    XSyncAlarm idleAlarm_ = 0;
    XSyncAlarm inputAlarm_ = 0;
    bool failed_ = false;
};

// Xlib ends the process when a connection breaks unless the display's exit
// handler returns; this connection is the source's own, so a lost server
// only fails the source.
void X11IdleSource::ConnectionLost(Display*, void* source)
{
    static_cast<X11IdleSource*>(source)->Fail(QStringLiteral("the X server closed the connection"));
}

// Xlib's process-wide I/O error handler runs before the display's exit
// handler, and the default one ends the process. For the sources' own
// connections it returns; every other connection keeps the handler it had.
std::vector<Display*>& SourceDisplays()
{
    static std::vector<Display*> displays;
    return displays;
}
XIOErrorHandler previousIOErrorHandler = nullptr;
int SourceIOErrorHandler(Display* display)
{
    const std::vector<Display*>& own = SourceDisplays();
    if (std::find(own.begin(), own.end(), display) != own.end() || previousIOErrorHandler == nullptr)
        return 0;
    return previousIOErrorHandler(display);
}

XSyncValue SyncValue(std::int64_t value)
{
    XSyncValue result;
    XSyncIntsToValue(&result, static_cast<unsigned int>(value & 0xFFFFFFFF), static_cast<int>(value >> 32));
    return result;
}

std::int64_t Int64(const XSyncValue& value)
{
    return (std::int64_t(XSyncValueHigh32(value)) << 32) | std::int64_t(XSyncValueLow32(value));
}

}  // namespace

IdleSourceOpening X11IdleSource::Open(const QString& displayName)
{
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName.toLocal8Bit();
    if (name.isEmpty())
        return {nullptr, QStringLiteral("no X display (DISPLAY is not set)")};
    Display* display = XOpenDisplay(name.constData());
    if (display == nullptr)
        return {nullptr, QStringLiteral("cannot connect to the X display %1").arg(QString::fromLocal8Bit(name))};
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XSyncQueryExtension(display, &eventBase, &errorBase) || !XSyncInitialize(display, &major, &minor)) {
        XCloseDisplay(display);
        return {nullptr, QStringLiteral("the X server has no SYNC extension")};
    }
    int count = 0;
    XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
    XSyncCounter idleTime = 0;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(counters[i].name, "IDLETIME") == 0)
            idleTime = counters[i].counter;
    if (counters != nullptr)
        XSyncFreeSystemCounterList(counters);
    if (idleTime == 0) {
        XCloseDisplay(display);
        return {nullptr, QStringLiteral("the X server has no IDLETIME counter")};
    }
    std::unique_ptr<X11IdleSource> source(new X11IdleSource(display, idleTime, eventBase));
    XSetIOErrorExitHandler(display, ConnectionLost, source.get());
    SourceDisplays().push_back(display);
    static const bool handlerSet = [] {
        previousIOErrorHandler = XSetIOErrorHandler(SourceIOErrorHandler);
        return true;
    }();
    (void)handlerSet;
    source->readable_ = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(source->readable_, &QSocketNotifier::activated, source.get(), &X11IdleSource::ReadEvents);
    return {std::move(source), QString()};
}

X11IdleSource::~X11IdleSource()
{
    delete readable_;
    if (!failed_)
        Stop();
    // A broken connection is closed without a word to the server.
    XCloseDisplay(display_);
    std::erase(SourceDisplays(), display_);
}

std::int64_t X11IdleSource::CounterValue()
{
    XSyncValue value;
    if (!XSyncQueryCounter(display_, counter_, &value))
        return 0;
    return Int64(value);
}

// An alarm that sends an event when its test holds; it does not step on
// (delta 0), so it fires once.
XSyncAlarm X11IdleSource::CreateAlarm(XSyncTestType test, std::int64_t value)
{
    XSyncAlarmAttributes attributes{};
    attributes.trigger.counter = counter_;
    attributes.trigger.value_type = XSyncAbsolute;
    attributes.trigger.wait_value = SyncValue(value);
    attributes.trigger.test_type = test;
    attributes.delta = SyncValue(0);
    attributes.events = True;
    const unsigned long mask = XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType | XSyncCADelta
                               | XSyncCAEvents;
    return XSyncCreateAlarm(display_, mask, &attributes);
}

void X11IdleSource::DestroyAlarm(XSyncAlarm& alarm)
{
    if (alarm != 0)
        XSyncDestroyAlarm(display_, alarm);
    alarm = 0;
}

void X11IdleSource::Watch(std::chrono::milliseconds timeout)
{
    if (failed_)
        return;
    Stop();
    timeoutMs_ = std::max<std::int64_t>(1, timeout.count());
    watching_ = true;
    const std::int64_t idleSoFar = CounterValue();
    idleAlarm_ = CreateAlarm(XSyncPositiveComparison, idleSoFar + timeoutMs_);
    // Input before the first period ends brings the counter below its value
    // now; from then on the plain timeout holds.
    if (idleSoFar > 0)
        inputAlarm_ = CreateAlarm(XSyncNegativeTransition, idleSoFar);
    XFlush(display_);
    // The counter's query read whatever the server had sent into Xlib's
    // queue, where the socket notifier cannot see it.
    QMetaObject::invokeMethod(this, [this] { ReadEvents(); }, Qt::QueuedConnection);
}

void X11IdleSource::Stop()
{
    watching_ = false;
    idle_ = false;
    if (failed_)
        return;
    DestroyAlarm(idleAlarm_);
    DestroyAlarm(inputAlarm_);
    XFlush(display_);
}

void X11IdleSource::ReadEvents()
{
    if (failed_)
        return;
    while (!failed_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == eventBase_ + XSyncAlarmNotify)
            AlarmFired(reinterpret_cast<XSyncAlarmNotifyEvent*>(&event)->alarm);
    }
}

void X11IdleSource::AlarmFired(XSyncAlarm alarm)
{
    if (!watching_)
        return;
    if (alarm == idleAlarm_ && idleAlarm_ != 0) {
        idleAlarm_ = 0;
        XSyncDestroyAlarm(display_, alarm);
        DestroyAlarm(inputAlarm_);
        idle_ = true;
        // Any input from here on brings the counter from above the timeout
        // down to zero.
        inputAlarm_ = CreateAlarm(XSyncNegativeTransition, 1);
        XFlush(display_);
        emit Idle();
    } else if (alarm == inputAlarm_ && inputAlarm_ != 0) {
        inputAlarm_ = 0;
        XSyncDestroyAlarm(display_, alarm);
        DestroyAlarm(idleAlarm_);
        const bool wasIdle = idle_;
        idle_ = false;
        idleAlarm_ = CreateAlarm(XSyncPositiveComparison, timeoutMs_);
        XFlush(display_);
        if (wasIdle)
            emit Active();
    }
}

void X11IdleSource::Fail(const QString& why)
{
    if (failed_)
        return;
    failed_ = true;
    readable_->setEnabled(false);
    DebugLog("idle", QStringLiteral("%1: %2").arg(Name(), why));
    emit Failed(why);
}

IdleSourceOpening OpenX11IdleSource(const QString& display)
{
    return X11IdleSource::Open(display);
}

}  // namespace imagesaver::platform
