/*
 * Defines the failure type's bodies. PictureReadError carries the path, kind and reason, and its
 * message is "path: reason". FailureKindName gives each kind's log name. FailureOf builds a
 * failure from the request's path when none is given, and turns any kind into Cancelled once the
 * cancel flag is set.
 */
#include "picture/picture_cancel.h"
#include "picture/picture_decode_failure.h"

namespace imagesaver::picture {

PictureReadError::PictureReadError(const QString& path, TPictureFailureKind kind, const QString& reason)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()), Path(path), Kind(kind), Reason(reason)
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
    // Reached only for a value outside the enumerators, which is then named like TPictureFailure's
    // default kind.
    return "damaged";
}

TPictureFailure FailureOf(const TDecodeRequest& request, const QString& path, TPictureFailureKind kind,
                          const QString& reason)
{
    return {path.isEmpty() ? request.Path : path, ReadCancelled(request.Cancelled) ? TPictureFailureKind::Cancelled : kind,
            reason};
}

}  // namespace imagesaver::picture
