#pragma once
#include "picture/picture_abandonable.h"
#include "picture/picture_cancel.h"
#include "picture/picture_decode_failure.h"
#include "platform/debug_log.h"

#include <QString>

#include <atomic>
#include <memory>
#include <utility>

namespace imagesaver::picture {

// What the decoder of one file built around a library (AVIF, HEIF, JPEG XL,
// camera RAW, TIFF) keeps for its whole read: the path its failures name and
// the caller's flag that stops it.
class PictureFileDecode {
protected:
    PictureFileDecode(const QString& path, const std::atomic<bool>* cancelled, TReadHold hold = {})
        : path_(path), cancelled_(cancelled), hold_(std::move(hold))
    {
    }

    [[noreturn]] void Fail(TPictureFailureKind kind, const QString& reason) const
    {
        throw PictureReadError(path_, kind, reason);
    }

    void CheckCancelled() const
    {
        if (ReadCancelled(cancelled_))
            Fail(TPictureFailureKind::Cancelled, QLatin1String(kReadCancelledReason));
    }

    // Runs a library call that cannot be stopped (see AbandonableJob); when
    // the read is cancelled first it fails at once and `library`'s decode,
    // left to finish alone, is named in the debug log.
    void RunAbandonable(const std::shared_ptr<AbandonableJob>& job, const char* library) const
    {
        if (!AbandonableJob::Run(job, cancelled_, hold_)) {
            platform::DebugLog("picture", QStringLiteral("%1 decode of %2 abandoned").arg(QLatin1String(library), path_));
            Fail(TPictureFailureKind::Cancelled, QLatin1String(kReadCancelledReason));
        }
    }

    QString path_;
    const std::atomic<bool>* cancelled_;
    TReadHold hold_;  // lent to the decodes left behind
};

}  // namespace imagesaver::picture
