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
    const uchar* p = frame.constScanLine(y) + 3 * x;
    for (int tag : {kOutgoingTag, kIncomingTag})
        if (p[2] >= tag && p[2] < tag + 16)
            return Origin{tag, p[0] + 256 * (p[2] - tag), p[1]};
    return Origin{};
}

inline bool SameFrame(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 3) != 0)
            return false;
    return true;
}

}  // namespace frame_test
