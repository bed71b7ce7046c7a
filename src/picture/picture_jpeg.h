#pragma once
#include "picture/picture_decoder.h"
#include <QImage>
#include <atomic>
#include <cstddef>
#include <QSize>
#include <QString>

namespace imagesaver::picture {

// Decodes a JPEG file through libjpeg(-turbo) into an upright RGB888 picture.
// Grayscale, RGB, YCbCr, CMYK and YCCK files, baseline and progressive, are
// read; the Exif orientation is applied. When `FitWithin` is not empty the
// file is decoded at the smallest DCT scale (M/8) whose result is still at
// least as large as the picture fitted into `FitWithin`, and shrunk while it
// is decoded to exactly that fitted size. `FullSize` is
// the upright size at full scale. Every libjpeg error, a file cut short, a
// picture over kPicturePixelLimit and a file with an absurd number of
// progressive scans fail; nothing is printed or leaked.
// `Cancelled` is looked at before every input pass step and output row (see
// ReadPictureFile).
TReadResult DecodeJpegPicture(const TDecodeRequest& request);

// The same for a JPEG held in memory (a camera's embedded preview), named
// `path` in errors. `orientation` is the one applied when the JPEG's own Exif
// names none (the container's). May throw std::bad_alloc: call it inside a
// decoder's GuardedDecode.
TReadResult DecodeJpegData(const QString& path, const unsigned char* data, std::size_t size, int orientation,
                           QSize fitWithin = QSize(), const std::atomic<bool>* cancelled = nullptr);

// The DCT scale numerator (over 8) chosen for a stored picture of `stored`
// that must stay at least `needed` large: the smallest M in 1..8 with
// ceil(stored * M / 8) >= needed in both directions.
int ChooseJpegScale(QSize stored, QSize needed);

}  // namespace imagesaver::picture
