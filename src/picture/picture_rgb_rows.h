#pragma once
#include <QColor>
#include <QSize>
#include <cstdint>
#include <functional>

namespace imagesaver::picture {

class PictureColourConverter;
class PictureRowSink;

// A decoded picture as interleaved RGB or RGBA samples, 8 bits each, or
// `bits` (9..16) bits each in 16-bit words, little-endian or in the host's
// order (`NativeOrder`).
struct InterleavedRgb {
    const std::uint8_t* Pixels = nullptr;
    std::ptrdiff_t Stride = 0;
    QSize Size;
    int Channels = 3;  // 4: a fourth sample per pixel, alpha when `Alpha`
    bool Alpha = false;
    int Bits = 8;
    bool Premultiplied = false;
    bool NativeOrder = false;
};

// Passes the picture's rows on to `sink` as 8-bit sRGB: through `converter`
// at 16 bits and dithered when `wide` (more than 8 bits, or HDR), as they
// are otherwise; alpha laid over `background`. `checkCancelled` is called
// every few dozen rows and throws to stop.
void DeliverInterleavedRows(const InterleavedRgb& picture, bool wide, const PictureColourConverter& converter,
                            const QColor& background, PictureRowSink& sink,
                            const std::function<void()>& checkCancelled);

}  // namespace imagesaver::picture
