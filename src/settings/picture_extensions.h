#pragma once
#include <QString>
#include <QStringList>

namespace imagesaver::settings {

// Which files the picture walk lists, as whoever knows the picture formats
// (the picture library's format table) hands them to it: the settings rules
// know no format of their own. Extensions in any case, without the dot.
struct TPictureExtensions {
    // The formats this build reads.
    QStringList Readable;
    // Picture formats this build cannot read: files of these kinds are
    // counted as left out, never listed.
    QStringList Unreadable;
};

// The extensions every folder lists (the others only with AllFormats), in
// the order their groups come: .jpg, .gif, .bmp (lower case, with the dot).
const QStringList& BasicPictureExtensions();

// File chooser masks ("*.jpg") of the readable extensions, the basic ones
// first.
QStringList PictureFileMasks(const TPictureExtensions& extensions);

}  // namespace imagesaver::settings
