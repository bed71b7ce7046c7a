#include "picture/picture_cancel.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_pixel_limit.h"

namespace imagesaver::picture {

PictureReadError::PictureReadError(const QString& path, const QString& reason, std::optional<TPictureFailureKind> kind)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()), Path(path), Reason(reason), Kind(kind)
{
}

const char* FailureKindName(TPictureFailureKind kind)
{
    switch (kind) {
    case TPictureFailureKind::NoSuchFile: return "no such file";
    case TPictureFailureKind::NotRegularFile: return "not a regular file";
    case TPictureFailureKind::CannotOpen: return "cannot open";
    case TPictureFailureKind::UnknownFormat: return "unknown format";
    case TPictureFailureKind::Damaged: return "damaged";
    case TPictureFailureKind::TooLarge: return "too large";
    case TPictureFailureKind::Cancelled: return "cancelled";
    case TPictureFailureKind::OutOfMemory: return "out of memory";
    case TPictureFailureKind::LibraryFailure: return "library failure";
    }
    return "damaged";
}

TPictureFailure FailureOf(const TDecodeRequest& request, const QString& path, const QString& reason,
                          std::optional<TPictureFailureKind> kind)
{
    TPictureFailure failure{path.isEmpty() ? request.Path : path, TPictureFailureKind::Damaged, reason};
    if (ReadCancelled(request.Cancelled) || reason == QLatin1String(kReadCancelledReason))
        failure.Kind = TPictureFailureKind::Cancelled;
    else if (kind)
        failure.Kind = *kind;
    else if (IsPixelLimitReason(reason))
        failure.Kind = TPictureFailureKind::TooLarge;
    else if (reason.startsWith(QLatin1String("out of memory")))
        failure.Kind = TPictureFailureKind::OutOfMemory;
    return failure;
}

}  // namespace imagesaver::picture
