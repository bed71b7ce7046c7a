/*
 * Turns interleaved RGB or RGBA rows of 8 to 16 bits into 8-bit RGB rows, each taken from the sink
 * with NextRow and handed back with Commit. Plain 8-bit rows without alpha are copied straight
 * across. Every other row is first widened to 16-bit samples; wide rows then go through the colour
 * converter, and alpha is laid over the background last.
 */
#include "picture/picture_rgb_rows.h"

#include "picture/picture_colour.h"
#include "picture/picture_flatten.h"
#include "picture/picture_row_sink.h"

#include <QtEndian>

#include <cstring>
#include <vector>

namespace imagesaver::picture {

namespace {

// A sample of `bits` bits spread over the full 16-bit range.
inline std::uint16_t Widen(std::uint16_t value, int bits)
{
    // For example, with bits 10 and value 1023, 65472 | 63 gives 65535, and 512 gives 32768 | 32 =
    // 32800. The right shift is only sound for bits 9..16, which holds because callers only widen
    // deep samples.
    return std::uint16_t((value << (16 - bits)) | (value >> (2 * bits - 16)));
}

}  // namespace

void DeliverInterleavedRows(const InterleavedRgb& picture, bool wide, const PictureColourConverter& converter,
                            const QColor& background, PictureRowSink& sink,
                            const std::function<void()>& checkCancelled)
{
    const int width = picture.Size.width();
    const int channels = picture.Channels;
    // A fourth sample without `Alpha` is read past and ignored.
    const bool alpha = channels == 4 && picture.Alpha;
    const bool deep = picture.Bits > 8;
    std::vector<std::uint16_t> row16(wide ? std::size_t(width) * 3 : 0);
    std::vector<uchar> alpha8(alpha ? std::size_t(width) : 0);
    for (int y = 0; y < picture.Size.height(); ++y) {
        // Checks on row 0 and then every 64 rows.
        if ((y & 63) == 0)
            checkCancelled();
        const std::uint8_t* in = picture.Pixels + picture.Stride * y;
        uchar* out = sink.NextRow();
        if (!wide && !alpha && !deep) {
            if (channels == 3) {
                std::memcpy(out, in, std::size_t(width) * 3);
            } else {
                for (int x = 0; x < width; ++x, in += channels, out += 3) {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                }
            }
            sink.Commit();
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const int at = x * channels;
            for (int c = 0; c < (alpha ? 4 : 3); ++c) {
                std::uint16_t value;
                if (deep) {
                    std::memcpy(&value, in + 2 * (at + c), 2);
                    value = Widen(picture.NativeOrder ? value : qFromLittleEndian(value), picture.Bits);
                } else {
                    // Multiplying by 257 maps 255 to 65535, and shifting right by 8 gives back the
                    // byte: 200 * 257 = 51400, and 51400 >> 8 = 200.
                    value = std::uint16_t(in[at + c] * 257);
                }
                if (c == 3)
                    alpha8[std::size_t(x)] = uchar(value >> 8);
                else if (wide)
                    row16[std::size_t(x) * 3 + c] = value;
                else
                    out[x * 3 + c] = uchar(value >> 8);
            }
        }
        // The converter fills `out` from row16, so flattening must come after it.
        if (wide)
            converter.ConvertWideRow(row16.data(), out, width, 0, y);
        // Runs on the finished 8-bit row, so wide and narrow rows are flattened alike.
        if (alpha)
            FlattenRgbRow(out, alpha8.data(), 1, width, background, picture.Premultiplied);
        sink.Commit();
    }
}

}  // namespace imagesaver::picture
