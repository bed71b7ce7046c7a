/*
 * Watches user idleness on a Wayland connection of its own. Open connects and binds the first seat
 * and one idle protocol within a bounded round trip, then hands the socket to Qt notifiers. Watch
 * creates one notification object per timeout, and the compositor's idle and resumed events become
 * Idle and Active signals, each sent only on a change of state. A connection error or the seat's
 * removal marks the source failed once and emits Failed; after that, no further requests are sent.
 */
#include "platform/wayland_idle_source.h"

#include "platform/debug_log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <limits>

#include <poll.h>
#include <time.h>

#include <wayland-client.h>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

namespace imagesaver::platform {

namespace {

// How long opening waits for the compositor to list its globals; a
// compositor that does not answer in this time is treated as absent rather
// than letting the watcher hang at start.
constexpr int kOpenTimeoutMs = 5000;

// Clamps to the protocol's 32-bit millisecond field: zero or negative becomes 0, and anything at
// or above 4294967295 ms becomes that maximum.
std::uint32_t ProtocolTimeout(std::chrono::milliseconds timeout)
{
    const auto ms = timeout.count();
    if (ms <= 0)
        return 0;
    return ms >= std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(ms);
}

// Uses the monotonic clock, so a change of the wall clock cannot move the round trip's deadline.
std::int64_t MonotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// One request/answer exchange with the compositor, given up after
// `timeoutMs`: wl_display_roundtrip alone would wait for ever on a compositor
// that accepted the connection but does not answer.
bool RoundTrip(wl_display* display, int timeoutMs)
{
    bool done = false;
    // The sync callback's done event sets the flag passed as listener data and frees the callback
    // object.
    static const wl_callback_listener listener = {
        [](void* data, wl_callback* callback, std::uint32_t) {
            *static_cast<bool*>(data) = true;
            wl_callback_destroy(callback);
        },
    };
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &listener, &done);
    const std::int64_t deadline = MonotonicMs() + timeoutMs;
    while (!done) {
        // prepare_read fails while events are already queued. Those are dispatched first, and the
        // done event may be among them, which is why done is checked again below.
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return false;
        }
        if (done) {
            wl_display_cancel_read(display);
            break;
        }
        // The sync request must be sent before waiting. A full socket (EAGAIN) is not treated as
        // failure; any other error drops the read intention and gives up.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        // The wait is whatever is left of the one deadline, so wake-ups without the done event
        // cannot stretch it: with 5000 ms allowed and 4200 ms spent, poll waits at most 800 ms.
        const std::int64_t left = deadline - MonotonicMs();
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, int(left)) <= 0) {
            wl_display_cancel_read(display);
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return false;
    }
    return true;
}

// Owns the display connection and every object bound on it. After a successful Open exactly one of
// notifier_ and kdeIdle_ is set, and notification_ or kdeTimeout_ holds the current watch.
class WaylandIdleSource final : public IdleSource {
public:
    static IdleSourceOpening Open(const QString& displayName);
    ~WaylandIdleSource() override;

    QString Name() const override
    {
        return notifier_ != nullptr ? QStringLiteral("ext-idle-notify-v1") : QStringLiteral("org_kde_kwin_idle");
    }
    void Watch(std::chrono::milliseconds timeout) override;
    void Stop() override;

private:
    explicit WaylandIdleSource(wl_display* display) : display_(display) {}

    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    void StartReading();
    void ReadEvents();
    void Flush();
    void Fail(const QString& why);
    void BecameIdle();
    void Resumed();

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    // The seat's registry name, compared in GlobalRemove to notice that the seat went away.
    std::uint32_t seatName_ = 0;
    ext_idle_notifier_v1* notifier_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    ext_idle_notification_v1* notification_ = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
    QSocketNotifier* readable_ = nullptr;
    QSocketNotifier* writable_ = nullptr;
    // idle_ folds repeated events into one signal per change. failed_ stops every further request
    // on a connection that may be broken.
    bool idle_ = false;
    bool failed_ = false;
};

}  // namespace

IdleSourceOpening WaylandIdleSource::Open(const QString& displayName)
{
    // An empty name falls back to WAYLAND_DISPLAY; if that is empty too, no connection is tried.
    const QByteArray name = displayName.isEmpty() ? qgetenv("WAYLAND_DISPLAY") : displayName.toLocal8Bit();
    if (name.isEmpty())
        return {nullptr, QStringLiteral("no Wayland display (WAYLAND_DISPLAY is not set)")};
    wl_display* display = wl_display_connect(name.constData());
    if (display == nullptr)
        return {nullptr, QStringLiteral("cannot connect to the Wayland display %1: %2")
                             .arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(std::strerror(errno)))};
    // Held by unique_ptr, so each early return below disconnects through the destructor.
    std::unique_ptr<WaylandIdleSource> source(new WaylandIdleSource(display));
    static const wl_registry_listener listener = {&WaylandIdleSource::Global, &WaylandIdleSource::GlobalRemove};
    source->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(source->registry_, &listener, source.get());
    // The registry announces its globals in reply to get_registry, and this one round trip
    // dispatches them all to Global before the checks below.
    if (!RoundTrip(display, kOpenTimeoutMs))
        return {nullptr, QStringLiteral("the Wayland compositor at %1 did not answer").arg(QString::fromLocal8Bit(name))};
    if (source->seat_ == nullptr)
        return {nullptr, QStringLiteral("the Wayland compositor has no seat")};
    if (source->notifier_ == nullptr && source->kdeIdle_ == nullptr)
        return {nullptr, QStringLiteral("the Wayland compositor offers neither ext-idle-notify-v1 nor org_kde_kwin_idle")};
    // Only one of the two is used; the other is let go at once.
    if (source->notifier_ != nullptr && source->kdeIdle_ != nullptr) {
        org_kde_kwin_idle_destroy(source->kdeIdle_);
        source->kdeIdle_ = nullptr;
    }
    source->StartReading();
    return {std::move(source), QString()};
}

void WaylandIdleSource::Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t)
{
    auto* self = static_cast<WaylandIdleSource*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr) {
        // The first seat is the user's; version 1 is all a seat argument needs.
        self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        self->seatName_ = name;
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && self->notifier_ == nullptr) {
        self->notifier_ = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && self->kdeIdle_ == nullptr) {
        self->kdeIdle_ = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
}

void WaylandIdleSource::GlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto* self = static_cast<WaylandIdleSource*>(data);
    if (self->seat_ != nullptr && name == self->seatName_)
        self->Fail(QStringLiteral("the Wayland seat went away"));
}

WaylandIdleSource::~WaylandIdleSource()
{
    // After a failure no destroy requests are sent on the broken connection; only the notifiers
    // are deleted and the display disconnected.
    if (!failed_) {
        Stop();
        if (notifier_ != nullptr)
            ext_idle_notifier_v1_destroy(notifier_);
        if (kdeIdle_ != nullptr)
            org_kde_kwin_idle_destroy(kdeIdle_);
        if (seat_ != nullptr)
            wl_seat_destroy(seat_);
        if (registry_ != nullptr)
            wl_registry_destroy(registry_);
        wl_display_flush(display_);
    }
    // The notifiers go before the disconnect, which closes the socket they watch.
    delete readable_;
    delete writable_;
    wl_display_disconnect(display_);
}

void WaylandIdleSource::StartReading()
{
    const int fd = wl_display_get_fd(display_);
    readable_ = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(readable_, &QSocketNotifier::activated, this, &WaylandIdleSource::ReadEvents);
    writable_ = new QSocketNotifier(fd, QSocketNotifier::Write);
    // The write notifier stays off until Flush finds the socket full; otherwise it would fire on
    // every pass of the loop while the socket is writable.
    writable_->setEnabled(false);
    QObject::connect(writable_, &QSocketNotifier::activated, this, &WaylandIdleSource::Flush);
}

// The socket has data (or was closed): read and dispatch it. This connection
// is ours alone, on this thread, so plain dispatch is enough.
void WaylandIdleSource::ReadEvents()
{
    if (failed_)
        return;
    // A negative result means the connection broke; the protocol error, when there is one, is
    // preferred over errno as the reason.
    if (wl_display_dispatch(display_) < 0) {
        const int error = wl_display_get_error(display_);
        Fail(QStringLiteral("the Wayland connection ended (%1)")
                 .arg(QString::fromLocal8Bit(std::strerror(error != 0 ? error : errno))));
        return;
    }
    Flush();
}

void WaylandIdleSource::Flush()
{
    if (failed_)
        return;
    const int written = wl_display_flush(display_);
    // Inside Open, before StartReading, there is no notifier, so a failed flush is not acted on
    // there.
    if (writable_ == nullptr)
        return;
    if (written < 0 && errno != EAGAIN) {
        Fail(QStringLiteral("the Wayland connection ended (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    // A full socket buffer: write the rest when the compositor has read.
    writable_->setEnabled(written < 0);
}

void WaylandIdleSource::Fail(const QString& why)
{
    if (failed_)
        return;
    // Set before emitting, so receivers that call Watch or Stop send no requests, and a second
    // error emits no second Failed.
    failed_ = true;
    if (readable_ != nullptr) {
        readable_->setEnabled(false);
        writable_->setEnabled(false);
    }
    DebugLog("idle", QStringLiteral("%1: %2").arg(Name(), why));
    emit Failed(why);
}

void WaylandIdleSource::Watch(std::chrono::milliseconds timeout)
{
    if (failed_)
        return;
    // Stop drops any earlier watch and clears idle_, so each Watch starts fresh with one new
    // object carrying the new timeout.
    Stop();
    const std::uint32_t ms = ProtocolTimeout(timeout);
    if (notifier_ != nullptr) {
        static const ext_idle_notification_v1_listener listener = {
            [](void* data, ext_idle_notification_v1*) { static_cast<WaylandIdleSource*>(data)->BecameIdle(); },
            [](void* data, ext_idle_notification_v1*) { static_cast<WaylandIdleSource*>(data)->Resumed(); },
        };
        notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, ms, seat_);
        ext_idle_notification_v1_add_listener(notification_, &listener, this);
    } else {
        static const org_kde_kwin_idle_timeout_listener listener = {
            [](void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandIdleSource*>(data)->BecameIdle(); },
            [](void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandIdleSource*>(data)->Resumed(); },
        };
        kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, ms);
        org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &listener, this);
    }
    Flush();
}

void WaylandIdleSource::Stop()
{
    // Cleared even when failed, so no Active can follow a Stop.
    idle_ = false;
    if (failed_)
        return;
    if (notification_ != nullptr) {
        ext_idle_notification_v1_destroy(notification_);
        notification_ = nullptr;
    }
    if (kdeTimeout_ != nullptr) {
        org_kde_kwin_idle_timeout_release(kdeTimeout_);
        kdeTimeout_ = nullptr;
    }
    Flush();
}

void WaylandIdleSource::BecameIdle()
{
    // Only a change of state is signalled, so after each Watch the signals alternate, starting
    // with Idle.
    if (idle_)
        return;
    idle_ = true;
    emit Idle();
}

void WaylandIdleSource::Resumed()
{
    if (!idle_)
        return;
    idle_ = false;
    emit Active();
}

IdleSourceOpening OpenWaylandIdleSource(const QString& display)
{
    return WaylandIdleSource::Open(display);
}

}  // namespace imagesaver::platform
