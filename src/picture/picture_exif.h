#pragma once
#include <QImage>
#include <QSize>
#include <cstddef>

namespace imagesaver::picture {

// Camera photos record how the camera was held in the Exif orientation tag
// (TIFF tag 0x0112, values 1..8). The show turns such photos upright, as
// every photo viewer does; a picture without the tag is left as it is.

// The orientation stored in the body of a JPEG APP1 segment ("Exif\0\0" and a
// TIFF structure). 1 (as stored) when the segment is not Exif, is damaged or
// has no valid tag. Every offset read from the data is checked against `size`.
int ExifOrientation(const unsigned char* data, std::size_t size);

// Orientations 5..8 swap width and height.
bool OrientationSwapsAxes(int orientation);
QSize OrientedSize(QSize stored, int orientation);

// The picture turned and mirrored as `orientation` asks; the same picture for
// 1 and for values outside 1..8.
QImage ApplyExifOrientation(const QImage& picture, int orientation);

}  // namespace imagesaver::picture
