#pragma once
// What the playlist needs of its two players. The real ones are TMPEGPlayer
// and TMediaTrackPlayer; tests put recording fakes in their place through
// SetMusicPlayerFactory (music/music_playlist.h).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace imagesaver::platform {
class TMemoryFile;
}

namespace imagesaver::music {

// The MPEG player as the playlist drives it. Failures raise (TMPEGError or
// another exception); the playlist drops them.
class IMpegTrackPlayer {
public:
    virtual ~IMpegTrackPlayer() = default;
    virtual void LoadMPEGLibrary() = 0;
    virtual void SetStreamName(const QString& fileName) = 0;
    // The named file's bytes, read beforehand off the main thread: Open and
    // the play read these and never the file. Null: the file is opened by
    // its name. Set after SetStreamName, before Open.
    virtual void SetStreamBytes(std::shared_ptr<const QByteArray> bytes) = 0;
    virtual void Open() = 0;
    virtual void Play() = 0;
    virtual std::int32_t GetPlayerMode() = 0;  // 3 while a stream plays
    virtual void Stop() = 0;
    virtual void Close() = 0;
    // Holds the stream where it is, or plays on from there.
    virtual void Pause(bool paused) = 0;
    // Raised on the main thread once a started stream has played to its end.
    virtual void SetOnPlayEnd(std::function<void()> handler) = 0;
};

// The platform media player for every other sound file.
class IMediaTrackPlayer {
public:
    virtual ~IMediaTrackPlayer() = default;
    virtual void Close() = 0;  // nothing happens when no file is open
    virtual void SetFileName(const QString& fileName) = 0;
    // The named file's contents, read beforehand off the main thread into a
    // file in memory: Open opens that and never looks at the named file, and
    // Close lets it go. Null: the file is opened by its name. Set after
    // SetFileName, before Open.
    virtual void SetFileContents(std::shared_ptr<const platform::TMemoryFile> contents) = 0;
    // Returns at once, false when the file cannot be opened. A file found
    // unplayable while it loads plays nothing and reports nothing.
    virtual bool Open() = 0;
    virtual void Play() = 0;  // returns at once; starts once the file is loaded
    virtual bool IsPlaying() = 0;
    virtual void Stop() = 0;
    // Holds the play where it is, or plays on from there; a play asked for
    // while paused starts when resumed.
    virtual void Pause(bool paused) = 0;
    // Raised on the main thread, later, once for every play: when it has
    // ended or was interrupted (by Stop). A play that is closed, or followed
    // by another Open or Play before its report is delivered, reports nothing.
    virtual void SetOnNotify(std::function<void()> handler) = 0;
};

}  // namespace imagesaver::music
