/*
 * Drives the decoder module, a shared library loaded with dlopen, whose entry points are resolved
 * by name into FEntry. LoadMPEGLibrary must succeed first: every other call goes through
 * RequireLibrary, which throws when no module is loaded. Each call into the module reads LastError
 * afterwards and throws TMPEGError on a positive code. A position timer polls the module while a
 * play runs and reports its end through the end flag that the module writes from its own thread.
 * The static stream procs pass the module's stream callbacks on to the std::function events, which
 * SetStreamBytes fills with TMemoryStream readers.
 */
#include "music/mpeg_player.h"

#include "music/memory_stream.h"

#include "platform/debug_log.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <dlfcn.h>

#include <atomic>
#include <exception>

namespace imagesaver::music {

namespace {
// Indexed by TPlayPriority, from lowest to highest; PlayerPriority and SetPlayerPriority convert
// between the two through this table.
constexpr std::int32_t kPriorityLevels[] = {-15, -2, -1, 0, 1, 2, 15};

template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& target)
{
    // False when the module lacks the name; the target is then null.
    target = reinterpret_cast<Fn>(dlsym(handle, name));
    return target != nullptr;
}
}  // namespace

TMPEGPlayer::TMPEGPlayer(QObject* owner) : QObject(owner) {}

TMPEGPlayer::~TMPEGPlayer()
{
    // The module holds the address of our end flag while it plays, and the
    // player itself as the context of a stream read through our events: stop
    // its thread so it cannot write into a player that is gone, and close a
    // stream whose events die with us. A file stays open and the library
    // stays loaded.
    if (FLibHandle && FOpened) {
        const std::int32_t mode = FEntry.GetPlayerMode();
        if (mode == kMpegModePlaying || mode == kMpegModePaused) {
            FEntry.Stop();
            ReadLastError();
        }
        if (FFromStream) {
            FEntry.Close();
            ReadLastError();
        }
    }
    delete FPosTimer;
}

QString TMPEGPlayer::LibraryFileFor(const QString& pathToDll)
{
    // "/opt/lib" becomes "/opt/lib/mpegdll.so"; an empty path gives the bare file name, which
    // dlopen looks up in the system's library search; a path ending in '/' or ':' is left as it
    // is.
    QString path = pathToDll;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char(':')))
        path += QLatin1Char('/');
    return path + QLatin1String(kMpegLibraryFileName);
}

void TMPEGPlayer::RequireLibrary() const
{
    // Code 0 is the table's message for a module that is not loaded.
    if (!FLibHandle)
        throw TMPEGError(MpegErrorMessage(0), 0);
}

std::int32_t TMPEGPlayer::ReadLastError()
{
    // With no module, or after ForgetLibrary, this answers 0 rather than calling through a null
    // pointer.
    return FEntry.LastError ? FEntry.LastError() : 0;
}

void TMPEGPlayer::RaiseLastError()
{
    // The caller stores FLastErrorCode first; the code is cut to one byte for the exception.
    throw TMPEGError(MpegErrorMessage(FLastErrorCode), static_cast<std::uint8_t>(FLastErrorCode));
}

void TMPEGPlayer::CheckLastError()
{
    FLastErrorCode = ReadLastError();
    // Only a positive code raises; 0 and negative codes pass.
    if (FLastErrorCode > 0)
        RaiseLastError();
}

void TMPEGPlayer::ForgetLibrary()
{
    // Clears the handle and every entry point so that RequireLibrary and ReadLastError treat the
    // player as unloaded; the caller closes the handle.
    FLibHandle = nullptr;
    FEntry = {};
}

void TMPEGPlayer::LoadMPEGLibrary()
{
    QString path = LibraryFileFor(FPathToDLL);
    if (FPathToDLL.isEmpty() && QCoreApplication::instance()) {
        // Like the library search of the system this player came from, look
        // in the program's own folder before the standard places.
        const QString besideProgram = QCoreApplication::applicationDirPath() + QLatin1Char('/') + path;
        if (QFile::exists(besideProgram))
            path = besideProgram;
    }
    // RTLD_NOW makes a module with unresolved symbols fail here instead of at a later call;
    // RTLD_LOCAL keeps its symbols out of the global lookup.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        platform::DebugLog("music", QStringLiteral("cannot load %1: %2").arg(path, QString::fromLocal8Bit(dlerror())));
        throw TMPEGError(QString::fromLatin1(kCantLoadMpegLibrary), 0);
    }
    // The chain stops at the first missing name and leaves FEntry filled only in part, which is
    // why it is forgotten before the handle is closed.
    const bool complete = Resolve(handle, "init", FEntry.Init) && Resolve(handle, "deinit", FEntry.Deinit)
                          && Resolve(handle, "Open", FEntry.Open) && Resolve(handle, "Pause", FEntry.Pause)
                          && Resolve(handle, "Restart", FEntry.Restart) && Resolve(handle, "Stop", FEntry.Stop)
                          && Resolve(handle, "SetPriority", FEntry.SetPriority)
                          && Resolve(handle, "SetOutputDevice", FEntry.SetOutputDevice)
                          && Resolve(handle, "Play", FEntry.Play) && Resolve(handle, "Close", FEntry.Close)
                          && Resolve(handle, "GetFrequency", FEntry.GetFrequency)
                          && Resolve(handle, "GetBitrate", FEntry.GetBitrate)
                          && Resolve(handle, "GetLayer", FEntry.GetLayer)
                          && Resolve(handle, "GetPlayerMode", FEntry.GetPlayerMode)
                          && Resolve(handle, "GetCurrentPos", FEntry.GetCurrentPos)
                          && Resolve(handle, "GetLength", FEntry.GetLength)
                          && Resolve(handle, "ResetPlayerMode", FEntry.ResetPlayerMode)
                          && Resolve(handle, "Seek", FEntry.Seek) && Resolve(handle, "LastError", FEntry.LastError);
    if (!complete) {
        platform::DebugLog("music", QStringLiteral("%1 lacks an entry point").arg(path));
        ForgetLibrary();
        dlclose(handle);
        throw TMPEGError(MpegErrorMessage(0), 0);
    }
    FLibHandle = handle;
    // Init answers a Boolean in its low byte. The code is read before ForgetLibrary, because
    // ReadLastError needs LastError still resolved.
    if ((FEntry.Init() & 0xff) == 0) {
        FLastErrorCode = ReadLastError();
        platform::DebugLog("music", QStringLiteral("decoder init failed with code %1").arg(FLastErrorCode));
        ForgetLibrary();
        dlclose(handle);
        RaiseLastError();
    }
    delete FPosTimer;
    FPosTimer = new QTimer(this);
    // Interval 0 when the timer is off; StartTimer then never starts it.
    FPosTimer->setInterval(FUseTimer ? FTimerFreq : 0);
    connect(FPosTimer, &QTimer::timeout, this, [this] {
        // An exception must not unwind through the event loop.
        try {
            TimerTick(this);
        } catch (const std::exception& error) {
            platform::DebugLog("music", QStringLiteral("position timer: %1").arg(QString::fromLocal8Bit(error.what())));
        }
    });
    FStreamLength = 0;
}

void TMPEGPlayer::Open()
{
    RequireLibrary();
    // Reopening closes the previous stream first, which also resets the play flags and counter.
    if (FOpened)
        Close();
    FOpened = false;
    if (FFromStream) {
        // Stream flag 1 with no name: the module reads through the static procs on its own thread,
        // passing this player back as their first argument.
        FEntry.Open(nullptr, 1, &OpenStreamProc, &CloseStreamProc, &RestartStreamProc, &ReadStreamProc,
              &SeekStreamProc, &GetStreamSizeProc, this);
        FLastErrorCode = ReadLastError();
    } else {
        if (FStreamName.isEmpty())
            throw TMPEGError(QString::fromLatin1(kCantPlayNonSpecifiedStream), kMpegErrorNoStreamName);
        // The whole name is handed over: a cut name would open another file.
        const QByteArray name = QFile::encodeName(FStreamName);
        // The QByteArray keeps the encoded name alive through the call.
        FEntry.Open(name.constData(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        FLastErrorCode = ReadLastError();
    }
    if (FLastErrorCode > 0)
        RaiseLastError();
    FOpened = true;
    // 1 means opened but not yet played; the first Play raises it to 2, and every later Play goes
    // through Restart.
    FPlayedXTimes = 1;
    // Cached in milliseconds for the timer ticks.
    FStreamLength = GetLength();
    if (FAutoPlay)
        Play();
}

void TMPEGPlayer::StartTimer()
{
    if (FUseTimer && FPosTimer && FPosTimer->interval() != 0) {
        FPosTimer->start();
        TimerTick(this);
    }
}

void TMPEGPlayer::Play()
{
    RequireLibrary();
    // Play while paused resumes where the play stands instead of starting it over.
    if (FPaused) {
        Pause(false);
        return;
    }
    if (FPlaying)
        return;
    if (!FOpened)
        Open();
    // After a first play has ended, a second Play finds FPlayedXTimes at 2 and restarts the stream
    // instead of calling the module's Play again.
    if (FPlayedXTimes > 1) {
        Restart();
        return;
    }
    // Priority and output device are handed over before each first play, so changes made since
    // Open take effect.
    FEntry.SetPriority(FPriorityLevel);
    CheckLastError();
    const QByteArray outName = QFile::encodeName(FOutFilename);
    FEntry.SetOutputDevice(FDeviceCode, outName.constData());
    CheckLastError();
    // The module keeps the address of FPlayEnded and sets it from its own thread, which is why it
    // is read and cleared through atomic_ref.
    const std::int32_t result = FEntry.Play(FStartPos, FEndPos, &FPlayEnded);
    FLastErrorCode = ReadLastError();
    // A non-zero answer raises even when LastError reports nothing.
    if (result != 0 || FLastErrorCode > 0)
        RaiseLastError();
    FPlaying = true;
    ++FPlayedXTimes;
    StartTimer();
}

void TMPEGPlayer::Restart()
{
    RequireLibrary();
    if (!FOpened)
        throw TMPEGError(MpegErrorMessage(2), 2);
    // Cleared before the module restarts, so that the next tick does not take the end of the last
    // play for the end of this one.
    std::atomic_ref<std::uint8_t>(FPlayEnded).store(0);
    FEntry.Restart();
    CheckLastError();
    FPlaying = true;
    ++FPlayedXTimes;
    StartTimer();
}

void TMPEGPlayer::Pause(bool value)
{
    RequireLibrary();
    // Pausing when nothing plays throws Incorrect mode (2); resuming then only clears FPaused.
    if (!FPlaying || PlayEnded()) {
        FPaused = false;
        if (value)
            throw TMPEGError(MpegErrorMessage(2), 2);
        return;
    }
    // The module takes 0 to pause and 1 to resume.
    FEntry.Pause(value ? 0 : 1);
    CheckLastError();
    FPaused = value;
}

void TMPEGPlayer::Stop()
{
    // Stopping when nothing plays, or after the end, throws Incorrect mode before the library is
    // even checked.
    if (!FPlaying || PlayEnded())
        throw TMPEGError(MpegErrorMessage(2), 2);
    RequireLibrary();
    FEntry.Stop();
    CheckLastError();
    FPlaying = false;
    FPaused = false;
}

void TMPEGPlayer::Close()
{
    RequireLibrary();
    // The flags are cleared before the module's Close, so the player counts as closed even when
    // CheckLastError throws.
    FOpened = false;
    FPaused = false;
    FPlaying = false;
    FPlayedXTimes = 0;
    FEntry.Close();
    CheckLastError();
}

std::int32_t TMPEGPlayer::GetPlayerMode()
{
    RequireLibrary();
    const std::int32_t mode = FEntry.GetPlayerMode();
    CheckLastError();
    return mode;
}

std::int32_t TMPEGPlayer::GetCurrentPos()
{
    RequireLibrary();
    const std::int32_t pos = FEntry.GetCurrentPos();
    CheckLastError();
    return pos;
}

std::int32_t TMPEGPlayer::GetLength()
{
    RequireLibrary();
    const std::int32_t length = FEntry.GetLength();
    CheckLastError();
    return length;
}

bool TMPEGPlayer::PlayEnded() const
{
    // atomic_ref needs a non-const object, hence the const_cast; the load sees the byte the
    // module's thread writes.
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(FPlayEnded)).load() != 0;
}

void TMPEGPlayer::TimerTick(QObject* /*sender*/)
{
    // The timer stops itself once nothing is open or playing.
    if (!FOpened || !FPlaying) {
        if (FPosTimer)
            FPosTimer->stop();
        return;
    }
    std::int32_t pos = GetCurrentPos();
    const std::int32_t len = FStreamLength;
    // A position beyond the cached length is reported as 0: 61000 against a length of 60000 gives
    // 0.
    if (pos > len)
        pos = 0;
    if (OnPosUpdate)
        OnPosUpdate(pos, len);
    // At the end the timer stops and the play counts as over. The flag is cleared only when a
    // handler is set, just before calling it; without one it stays set, and Pause and Stop go on
    // seeing the end.
    if (PlayEnded()) {
        if (FPosTimer)
            FPosTimer->stop();
        FPlaying = false;
        if (OnPlayEnd) {
            std::atomic_ref<std::uint8_t>(FPlayEnded).store(0);
            OnPlayEnd(this);
        }
    }
}

TPlayPriority TMPEGPlayer::PlayerPriority() const
{
    // A level not in the table, for example one the table never holds, reads as Normal.
    for (int i = 0; i < 7; ++i) {
        if (kPriorityLevels[i] == FPriorityLevel)
            return static_cast<TPlayPriority>(i);
    }
    return TPlayPriority::Normal;
}

void TMPEGPlayer::SetPlayerPriority(TPlayPriority value)
{
    const int index = static_cast<int>(value);
    // An index outside the seven levels gives level 0; a loaded module is told at once.
    FPriorityLevel = (index >= 0 && index < 7) ? kPriorityLevels[index] : 0;
    if (FLibHandle) {
        FEntry.SetPriority(FPriorityLevel);
        CheckLastError();
    }
}

void TMPEGPlayer::SetTimerFreq(std::int32_t value)
{
    FTimerFreq = value;
    // A non-zero value does not turn the timer back on, and the running timer is not touched: the
    // interval is taken when the library is loaded.
    if (value == 0)
        FUseTimer = false;
}

void TMPEGPlayer::SetStreamName(const QString& value)
{
    FStreamName = value;
    // Closing makes the next Play open the new name.
    if (FOpened)
        Close();
}

void TMPEGPlayer::SetStreamBytes(std::shared_ptr<const QByteArray> bytes)
{
    // Closed first: the module's thread reads through the events while a
    // stream is open.
    if (FOpened)
        Close();
    // Null bytes switch back to playing the named file and drop every stream event.
    FFromStream = bytes != nullptr;
    if (!bytes) {
        OnOpenStream = nullptr;
        OnCloseStream = nullptr;
        OnRestartStream = nullptr;
        OnGetStreamSize = nullptr;
        OnSeekStream = nullptr;
        OnReadStream = nullptr;
        return;
    }
    // Each open makes a fresh reader at position 0 over the same bytes and reports it seekable;
    // the captured shared_ptr keeps the bytes alive as long as this event exists.
    OnOpenStream = [bytes](bool& nonseekable, void*& context) {
        nonseekable = false;
        context = new TMemoryStream(bytes);
    };
    // Frees the reader the open event created.
    OnCloseStream = [](void* context) { delete static_cast<TMemoryStream*>(context); };
    // A restart succeeds when the move to the start answers position 0.
    OnRestartStream = [](void* context, bool& res) { res = static_cast<TMemoryStream*>(context)->Seek(0, 0) == 0; };
    OnGetStreamSize = [](void* context, std::int32_t& res) { res = static_cast<TMemoryStream*>(context)->Size(); };
    OnSeekStream = [](void* context, std::int32_t numbytes, std::int32_t moveMethod, std::int32_t& res) {
        res = static_cast<TMemoryStream*>(context)->Seek(numbytes, moveMethod);
    };
    OnReadStream = [](void* context, void* buffer, std::int32_t bytesToRead, std::int32_t& bytesRead, bool& res) {
        bytesRead = static_cast<TMemoryStream*>(context)->Read(buffer, bytesToRead);
        // A read always succeeds; the end shows as 0 bytes read.
        res = true;
    };
}

TOutputDevice TMPEGPlayer::OutputDevice() const
{
    // Any code other than the default device reads as pcmfile.
    return FDeviceCode != kMpegDeviceDefault ? TOutputDevice::pcmfile : TOutputDevice::wavemapper;
}

void TMPEGPlayer::SetOutputDevice(TOutputDevice value)
{
    // pcmfile without an output file name falls back to the default device, so the file name must
    // be set first.
    FDeviceCode = (value == TOutputDevice::pcmfile && !FOutFilename.isEmpty()) ? kMpegDevicePcmFile
                                                                              : kMpegDeviceDefault;
}

void TMPEGPlayer::SetOnPlayEnd(std::function<void()> handler)
{
    // Wraps the plain handler in the QObject* form that TimerTick calls.
    if (handler)
        OnPlayEnd = [handler = std::move(handler)](QObject*) { handler(); };
    else
        OnPlayEnd = nullptr;
}

// Stream callbacks. The module calls them on its own thread; each forwards to
// its event or gives the fixed answer when none is assigned.

void TMPEGPlayer::OpenStreamProc(void* player, std::uint8_t* nonseekable, void** context)
{
    auto* self = static_cast<TMPEGPlayer*>(player);
    // Without an open event the module gets a null stream context and the nonseekable flag stays
    // as it came.
    if (!self->OnOpenStream) {
        *context = nullptr;
        return;
    }
    // The module's value goes in, and the event's answer is written back.
    bool value = *nonseekable != 0;
    self->OnOpenStream(value, *context);
    *nonseekable = value ? 1 : 0;
}

void TMPEGPlayer::CloseStreamProc(void* player, void* context)
{
    auto* self = static_cast<TMPEGPlayer*>(player);
    if (self->OnCloseStream)
        self->OnCloseStream(context);
}

void TMPEGPlayer::RestartStreamProc(void* player, void* context, std::uint8_t* res)
{
    auto* self = static_cast<TMPEGPlayer*>(player);
    // Without the event a restart always fails.
    bool value = false;
    if (self->OnRestartStream) {
        value = *res != 0;
        self->OnRestartStream(context, value);
    }
    *res = value ? 1 : 0;
}

void TMPEGPlayer::ReadStreamProc(void* player, void* context, void* buffer, std::int32_t bytesToRead,
                                 std::int32_t* bytesRead, std::uint8_t* res)
{
    auto* self = static_cast<TMPEGPlayer*>(player);
    // Without a read event the read fails and bytesRead is left as the module passed it.
    bool value = false;
    if (self->OnReadStream) {
        value = *res != 0;
        self->OnReadStream(context, buffer, bytesToRead, *bytesRead, value);
    }
    *res = value ? 1 : 0;
}

void TMPEGPlayer::SeekStreamProc(void* player, void* context, std::int32_t numbytes,
                                 std::int32_t moveMethod, std::int32_t* res)
{
    auto* self = static_cast<TMPEGPlayer*>(player);
    // Without a seek event every move fails with -1.
    if (self->OnSeekStream)
        self->OnSeekStream(context, numbytes, moveMethod, *res);
    else
        *res = -1;
}

void TMPEGPlayer::GetStreamSizeProc(void* player, void* context, std::int32_t* res)
{
    auto* self = static_cast<TMPEGPlayer*>(player);
    // Without a size event the size is -1.
    if (self->OnGetStreamSize)
        self->OnGetStreamSize(context, *res);
    else
        *res = -1;
}

}  // namespace imagesaver::music
