/*
 * Makes a file that a library taking only names can open: a sealable memfd reached through its
 * /proc/self/fd link, or else a QTemporaryFile in PrivateTemporaryFolder. Create chooses the kind
 * once, and Append, Finish and Path branch on whether fallback_ is set, so just one of fd_ and
 * fallback_ is in use. Callers write with Append and call Finish before handing Path to readers;
 * size_ counts the bytes appended.
 */
#include "platform/memory_file.h"

#include "platform/debug_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace imagesaver::platform {

namespace {

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString ProcLink(int fd) { return QStringLiteral("/proc/self/fd/%1").arg(fd); }

}  // namespace

QString PrivateTemporaryFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An empty, missing or read-only runtime folder falls back to Qt's temporary folder.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        return runtime;
    return QDir::tempPath();
}

std::unique_ptr<TMemoryFile> TMemoryFile::Create(const QString& label)
{
    std::unique_ptr<TMemoryFile> file(new TMemoryFile);
    file->fd_ = ::memfd_create(label.toUtf8().constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (file->fd_ >= 0) {
        // The name is only as good as /proc: without it, a readable file on
        // disk takes its place.
        if (::access(QFile::encodeName(ProcLink(file->fd_)).constData(), R_OK) == 0)
            return file;
        DebugLog("memory file", QStringLiteral("%1 cannot be opened (%2): a temporary file is used")
                                     .arg(ProcLink(file->fd_), ErrorText(errno)));
        ::close(file->fd_);
        // Reset so the destructor does not close it again and InMemory reports false.
        file->fd_ = -1;
    } else {
        DebugLog("memory file", QStringLiteral("no memory file (%1): a temporary file is used").arg(ErrorText(errno)));
    }
    // A label cut short: the folder's names are at most 255 bytes.
    file->fallback_ = std::make_unique<QTemporaryFile>(PrivateTemporaryFolder() + QLatin1Char('/') + label.left(64)
                                                       + QStringLiteral("-XXXXXX"));
    if (!file->fallback_->open()) {
        DebugLog("memory file", QStringLiteral("no temporary file in %1: %2")
                                     .arg(PrivateTemporaryFolder(), file->fallback_->errorString()));
        return nullptr;
    }
    return file;
}

TMemoryFile::~TMemoryFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TMemoryFile::Append(const char* data, qint64 size)
{
    if (fallback_) {
        // A short write counts as failure; size_ grows only when every byte was taken.
        if (fallback_->write(data, size) == size) {
            size_ += size;
            return true;
        }
        DebugLog("memory file", QStringLiteral("cannot write %1: %2").arg(Path(), fallback_->errorString()));
        return false;
    }
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop resumes after the part written and
        // retries on EINTR; size_ matches what reached the file even when a later write fails.
        const ssize_t written = ::write(fd_, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            DebugLog("memory file", QStringLiteral("cannot write %1: %2").arg(Path(), ErrorText(errno)));
            return false;
        }
        data += written;
        size -= written;
        size_ += written;
    }
    return true;
}

bool TMemoryFile::Finish()
{
    if (fallback_) {
        if (fallback_->flush())
            return true;
        DebugLog("memory file", QStringLiteral("cannot write %1: %2").arg(Path(), fallback_->errorString()));
        return false;
    }
    // Unsealed, the file still reads whole: the seal only guards it.
    if (::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        DebugLog("memory file", QStringLiteral("cannot seal %1: %2").arg(Path(), ErrorText(errno)));
    return true;
}

QString TMemoryFile::Path() const { return fallback_ ? fallback_->fileName() : ProcLink(fd_); }

}  // namespace imagesaver::platform
