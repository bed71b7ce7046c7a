#pragma once
// How a decoder's failures reach its caller. Every failure names its kind
// where it happens (the decoder knows whether the data is damaged, the
// picture too large, memory short or the file unreadable); nothing reads a
// kind back from a reason's words, and nothing throws out of a decoder.
//
// Straight-line code of the decoder's own returns its failures as values:
// a TReadResult, or a TDecodeStep for a step on the way (the BMP, GIF, WebP,
// PNG and JPEG readers and Qt's image reader). Unwinding is kept where a
// library must be left from inside: libjpeg's error_exit and libpng's error
// handler longjmp out of the library, and their decoders turn the kind and
// reason noted on the way into a value at once; the decoders built around a
// library that decodes through callbacks and long calls (AVIF, HEIF with its
// box reader, JPEG XL, camera RAW, TIFF) fail by PictureFileDecode::Fail,
// which throws a PictureReadError that GuardedDecode at the decoder's entry
// turns into the value. GuardedDecode also turns std::bad_alloc into
// OutOfMemory and any other exception a library lets through into
// LibraryFailure.
#include "picture/picture_decoder.h"

#include <QString>

#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace imagesaver::picture {

// A decoder's own step that gives a value or the failure that stopped it,
// for straight-line code that returns its failures rather than unwinding
// (a step that gives nothing returns std::optional<TPictureFailure>).
template <class T>
class TDecodeStep {
public:
    TDecodeStep(T value) : value_(std::move(value)) {}
    TDecodeStep(TPictureFailure failure) : value_(std::move(failure)) {}

    explicit operator bool() const { return value_.index() == 0; }
    // Only when it holds a value.
    T& operator*() { return std::get<0>(value_); }
    const T& operator*() const { return std::get<0>(value_); }
    T* operator->() { return &std::get<0>(value_); }
    // Only when it holds none.
    const TPictureFailure& Failure() const { return std::get<1>(value_); }

private:
    std::variant<T, TPictureFailure> value_;
};

class PictureReadError : public std::runtime_error {
public:
    PictureReadError(const QString& path, TPictureFailureKind kind, const QString& reason);
    QString Path;
    TPictureFailureKind Kind;
    QString Reason;
};

// The failure a read that stopped with `kind` and `reason` gives: a read
// whose cancel flag was set fails as Cancelled whatever stopped it (a
// library cut short by the flag reports its own error).
TPictureFailure FailureOf(const TDecodeRequest& request, const QString& path, TPictureFailureKind kind,
                          const QString& reason);

// Runs `decode` (returning a TDecodedPicture or a TReadResult) and gives its
// picture or its failure as a value: a failure it returns or a
// PictureReadError it throws with its kind and reason (as FailureOf has
// them), memory exhaustion as OutOfMemory, any other exception a library let
// through as LibraryFailure.
template <class Decode>
TReadResult GuardedDecode(const TDecodeRequest& request, Decode&& decode) noexcept
{
    try {
        TReadResult result = decode();
        if (!result)  // a failure returned as a value: the cancel flag rules it too
            return FailureOf(request, result.Failure().Path, result.Failure().Kind, result.Failure().Reason);
        return result;
    } catch (const PictureReadError& e) {
        return FailureOf(request, e.Path, e.Kind, e.Reason);
    } catch (const std::bad_alloc&) {
        return FailureOf(request, request.Path, TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
    } catch (const std::exception& e) {
        return FailureOf(request, request.Path, TPictureFailureKind::LibraryFailure, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return FailureOf(request, request.Path, TPictureFailureKind::LibraryFailure, QStringLiteral("unknown error"));
    }
}

}  // namespace imagesaver::picture
