#pragma once
// Inside a decoder only: a failure deep in a library callback or a row loop
// unwinds to the decoder's entry point as a PictureReadError, where
// GuardedDecode turns it into the TPictureFailure its caller gets. It never
// leaves the decoder.
#include "picture/picture_decoder.h"

#include <QString>

#include <new>
#include <optional>
#include <stdexcept>

namespace imagesaver::picture {

class PictureReadError : public std::runtime_error {
public:
    // Without a kind, the kind is read from the reason when the failure is
    // turned into a value (see FailureOf).
    PictureReadError(const QString& path, const QString& reason,
                     std::optional<TPictureFailureKind> kind = std::nullopt);
    QString Path;
    QString Reason;
    std::optional<TPictureFailureKind> Kind;
};

// The failure a read that stopped with `reason` gives. A read whose flag was
// set fails as Cancelled whatever stopped it; otherwise the readers' shared
// reasons say the kind (the cancel reason, the pixel limit's, "out of
// memory"), and anything else is damaged data.
TPictureFailure FailureOf(const TDecodeRequest& request, const QString& path, const QString& reason,
                          std::optional<TPictureFailureKind> kind = std::nullopt);

// Runs `decode` (returning a TDecodedPicture) and gives its picture or its
// failure as a value: PictureReadError with its reason, memory exhaustion as
// OutOfMemory, any other exception a library let through as LibraryFailure.
template <class Decode>
TReadResult GuardedDecode(const TDecodeRequest& request, Decode&& decode) noexcept
{
    try {
        return decode();
    } catch (const PictureReadError& e) {
        return FailureOf(request, e.Path, e.Reason, e.Kind);
    } catch (const std::bad_alloc&) {
        return FailureOf(request, request.Path, QStringLiteral("out of memory"), TPictureFailureKind::OutOfMemory);
    } catch (const std::exception& e) {
        return FailureOf(request, request.Path, QString::fromLocal8Bit(e.what()), TPictureFailureKind::LibraryFailure);
    } catch (...) {
        return FailureOf(request, request.Path, QStringLiteral("unknown error"), TPictureFailureKind::LibraryFailure);
    }
}

}  // namespace imagesaver::picture
