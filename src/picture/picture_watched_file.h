#pragma once
#include <QFile>
#include <QIODevice>
#include <atomic>

namespace imagesaver::picture {

// A picture file as Qt's format handlers read it. Several of them (BMP, XBM)
// stop quietly when the file ends early and report success, leaving the rest
// of the picture as whatever the memory held; this device notices every
// request the file could not satisfy in full, so the caller can fail such a
// read. It is opened unbuffered, so each request of the handler arrives here
// exactly as made; the file underneath keeps its own buffer, so reading byte
// by byte stays cheap. Once `cancelled` is set every further request fails.
class WatchedPictureFile : public QIODevice {
public:
    WatchedPictureFile(const QString& path, const std::atomic<bool>* cancelled);
    bool Open();
    QString FileError() const { return file_.errorString(); }
    // Whether a read asked for bytes past the end of the file.
    bool RanOut() const { return ranOut_; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile file_;
    const std::atomic<bool>* cancelled_;
    bool ranOut_ = false;
};

}  // namespace imagesaver::picture
