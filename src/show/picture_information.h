#pragma once
#include <QDateTime>
#include <QLocale>
#include <QSize>
#include <QString>
#include <QStringList>

#include "picture/photo_metadata.h"

namespace imagesaver::show {

// What the information line (the I key) tells about the picture on screen.
struct TPictureFacts {
    QString Path;
    qint64 Bytes = -1;     // the file's size; -1 when unknown
    QDateTime Modified;    // invalid when unknown
    QSize Pixels;          // the picture's own size; empty when unknown
    picture::TPhotoMetadata Metadata;
};

// Reads what the file and the photo say about themselves. Reads the file:
// call it beside the show, never on its thread. Never throws.
TPictureFacts ReadPictureFacts(const QString& path);

// The information line as shown, in up to three lines: the file's name and
// its folder; the day taken (else the file's date), the picture's size in
// pixels and the file's size; then what the photo says of itself (place,
// camera, title or description). A fact not known drops out, and so does a
// line with none.
QStringList InformationLines(const TPictureFacts& facts, const QLocale& locale);

}  // namespace imagesaver::show
