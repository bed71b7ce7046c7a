/*
 * Reads one picture file into a decoded result: it refuses a cancelled read or anything but a
 * regular file, picks the format row from the suffix and the sniffed first bytes, runs that row's
 * decoder through GuardedDecode, checks cancellation again, turns a null picture into an
 * out-of-memory failure and fills a missing FullSize with the decoded size.
 */
#include "picture/picture_cancel.h"
#include "picture/picture_content.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_formats.h"
#include "picture/picture_reading.h"

#include <QFileInfo>

namespace imagesaver::picture {

TReadResult ReadPictureFile(const TDecodeRequest& request)
{
    const auto fail = [&](TPictureFailureKind kind, const QString& reason) -> TReadResult {
        return TPictureFailure{request.Path, kind, reason};
    };
    if (ReadCancelled(request.Cancelled))
        return fail(TPictureFailureKind::Cancelled, QLatin1String(kReadCancelledReason));
    const QFileInfo info(request.Path);
    // Only plain files: reading a pipe or a device named like a picture
    // could wait for ever.
    if (!info.isFile())
        return info.exists() ? fail(TPictureFailureKind::NotRegularFile, QStringLiteral("not a regular file"))
                             : fail(TPictureFailureKind::NoSuchFile, QStringLiteral("no such file"));
    const TPictureFormat& format = FindPictureFormat(info.suffix(), SniffPictureContent(request.Path));
    TReadResult result = GuardedDecode(request, [&] { return format.Decode(request); });
    if (!result)
        return result;
    // Cancellation that arrives while decoding discards even a successful result.
    if (ReadCancelled(request.Cancelled))
        return fail(TPictureFailureKind::Cancelled, QLatin1String(kReadCancelledReason));
    // A successful decode with a null image means its pixel memory could not be allocated.
    if (result->Picture.isNull())
        return fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
    // A decoder that leaves FullSize invalid reports none, so the decoded size stands for it: a
    // picture decoded at 800x600 reports FullSize 800x600.
    if (!result->FullSize.isValid()) {
        TDecodedPicture picture = *std::move(result);
        picture.FullSize = picture.Picture.size();
        return picture;
    }
    return result;
}

}  // namespace imagesaver::picture
