#pragma once
#include <QImage>
#include <cstdint>
#include <cstring>

// Synthetic frames whose every pixel tells which picture and which column and
// row it came from: red = column mod 256, green = row mod 256, blue = a tag
// per picture plus column div 256.
namespace frame_test {

constexpr int kOutgoingTag = 10;
constexpr int kIncomingTag = 100;

inline QImage TaggedFrame(int w, int h, int tag)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = uchar(x % 256);
            row[3 * x + 1] = uchar(y % 256);
            row[3 * x + 2] = uchar(tag + x / 256);
        }
    }
    return image;
}

struct Origin {
    int tag = -1;  // kOutgoingTag, kIncomingTag or -1 for anything else
    int x = 0;
    int y = 0;
};

// Where pixel (x, y) of `frame` came from (for frames under 256 rows).
inline Origin OriginOf(const QImage& frame, int x, int y)
{
    const QRgb p = frame.pixel(x, y);
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    for (int tag : {kOutgoingTag, kIncomingTag})
        if (b >= tag && b < tag + 16)
            return Origin{tag, r + 256 * (b - tag), g};
    return Origin{};
}

// The same pixels, whichever frame formats hold them.
inline bool SameFrame(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    const QImage a888 = a.convertToFormat(QImage::Format_RGB888), b888 = b.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a888.constScanLine(y), b888.constScanLine(y), size_t(a.width()) * 3) != 0)
            return false;
    return true;
}

}  // namespace frame_test
