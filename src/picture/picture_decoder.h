#pragma once
// The one shape every picture format's decoder has: a request in, a picture
// or the reason there is none out. Nothing throws across it.
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "picture/picture_cancel.h"

namespace imagesaver::picture {

// What a read is asked for. `FitWithin`, when not empty, asks for the picture
// already fitted into that size when it is larger (never enlarged), so the
// full-size picture is held as little as possible. Translucent pixels are
// drawn over `Background`. When `Cancelled` is given and becomes true (from
// any thread), the read stops at its next check and fails as Cancelled.
// `Hold` is held by the read's work until it has ended (TReadHold).
struct TDecodeRequest {
    TDecodeRequest(QString path, QColor background = Qt::black, QSize fitWithin = QSize(),
                   const std::atomic<bool>* cancelled = nullptr, TReadHold hold = {})
        : Path(std::move(path)), Background(background), FitWithin(fitWithin), Cancelled(cancelled),
          Hold(std::move(hold))
    {
    }
    QString Path;
    QColor Background;
    QSize FitWithin;
    const std::atomic<bool>* Cancelled;
    TReadHold Hold;
};

// A picture read: 24-bit RGB888, upright, and the size it has at full scale
// (upright), which fitting computes from.
struct TDecodedPicture {
    QImage Picture;
    QSize FullSize;
};

// Why a picture was not read, in the terms its caller acts on: the dialog
// counts and names them, the show skips the file and the debug log says why.
enum class TPictureFailureKind {
    NoSuchFile,
    NotRegularFile,  // a folder, a pipe, a device
    CannotOpen,      // no permission, an I/O error
    UnknownFormat,   // no reader for its extension or content
    Damaged,         // the data is not a whole picture of its format
    TooLarge,        // over the pixel limit
    Cancelled,
    OutOfMemory,
    LibraryFailure,  // a decoding library failed in a way of its own
};

// The kind's name in the debug log and the tools ("damaged", "too large").
const char* FailureKindName(TPictureFailureKind kind);

struct TPictureFailure {
    QString Path;
    TPictureFailureKind Kind = TPictureFailureKind::Damaged;
    QString Reason;  // what the reader says, e.g. "the file ends early"

    // "PATH: REASON", as the debug log and the tools print it.
    QString Text() const { return Path + QStringLiteral(": ") + Reason; }
};

// A picture or the failure that kept it from being read.
class TReadResult {
public:
    TReadResult(TDecodedPicture picture) : value_(std::move(picture)) {}
    TReadResult(TPictureFailure failure) : value_(std::move(failure)) {}

    bool HasPicture() const { return value_.index() == 0; }
    explicit operator bool() const { return HasPicture(); }

    // Only when HasPicture().
    const TDecodedPicture& operator*() const& { return std::get<0>(value_); }
    TDecodedPicture&& operator*() && { return std::get<0>(std::move(value_)); }
    const TDecodedPicture* operator->() const { return &std::get<0>(value_); }

    // Only when !HasPicture().
    const TPictureFailure& Failure() const { return std::get<1>(value_); }

private:
    std::variant<TDecodedPicture, TPictureFailure> value_;
};

// Whether a step that keeps its result itself (the composer loading a
// picture) succeeded, or the failure that stopped it.
class TPictureOutcome {
public:
    TPictureOutcome() = default;  // done
    TPictureOutcome(TPictureFailure failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return !failure_.has_value(); }
    // Only when the step failed.
    const TPictureFailure& Failure() const { return *failure_; }

private:
    std::optional<TPictureFailure> failure_;
};

// A format's decoder: reads `request.Path`, which the caller has found to
// be a regular file of the format, or says why not.
using TDecodeFunction = TReadResult (*)(const TDecodeRequest& request);

}  // namespace imagesaver::picture
