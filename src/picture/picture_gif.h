#pragma once
#include <QColor>
#include <QImage>
#include <QString>
#include <QSize>
#include <atomic>

namespace imagesaver::picture {

// Decodes the first image of a GIF file through giflib into an RGB888 picture
// of the file's logical screen size. Pixels the first image leaves open
// (transparent pixels, the area outside the image, colour indexes beyond the
// colour map) show `color`. Interlaced images, local and global colour maps
// are handled. Sizes from the file are never trusted: a screen or image over
// kPicturePixelLimit fails before any allocation and an image reaching beyond
// the screen is cut at its edges. Throws PictureReadError, also for a file
// cut short inside the first image, and with the reason "cancelled" once
// `cancelled` is set (looked at between rows).
QImage DecodeGifFile(const QString& path, const QColor& color, const std::atomic<bool>* cancelled = nullptr);

// The first frame as the show reads it: fitted into `fitWithin` when that is
// not empty and smaller. When the frame is a single image that is not
// interlaced (most files), its rows are shrunk on the way as giflib decodes
// them, so the full-size frame is never held; otherwise the frame is
// composed whole by DecodeGifFile and then shrunk. `fullSize` receives the
// logical screen's size. Fails as DecodeGifFile does.
QImage ReadGifFile(const QString& path, const QColor& color, QSize fitWithin, QSize* fullSize,
                   const std::atomic<bool>* cancelled);

}  // namespace imagesaver::picture
