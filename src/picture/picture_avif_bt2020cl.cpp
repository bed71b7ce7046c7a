/*
 * Converts BT.2020 constant-luminance YCbCr from an avifImage into an allocated avifRGBImage,
 * pixel by pixel. Samples are normalised to [0, 1] by full or limited range. B' and R' come
 * straight from Y' and the chroma. G is solved in linear light from the luminance equation, using
 * Decode, and re-encoded with Encode. Results are rounded to the output's 8 or 16 bits. It returns
 * false before writing anything when the layout is unsupported.
 */
#include "picture/picture_avif_bt2020cl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <avif/avif.h>

namespace imagesaver::picture {

namespace {

// BT.2020's OETF (the same curve as BT.709's, at the 12-bit system's
// precision) and its inverse, on [0, 1].
double Encode(double linear)
{
    // Below beta the curve is linear: linear 0.01 encodes to 0.045.
    constexpr double alpha = 1.09929682680944, beta = 0.018053968510807;
    linear = std::clamp(linear, 0.0, 1.0);
    return linear < beta ? 4.5 * linear : alpha * std::pow(linear, 0.45) - (alpha - 1);
}

double Decode(double encoded)
{
    constexpr double alpha = 1.09929682680944, beta = 0.018053968510807;
    encoded = std::clamp(encoded, 0.0, 1.0);
    // 4.5 * beta (about 0.0812) is where the two segments meet on the encoded side.
    return encoded < 4.5 * beta ? encoded / 4.5 : std::pow((encoded + alpha - 1) / alpha, 1 / 0.45);
}

}  // namespace

bool ConstantLuminanceToRgb(const avifImage& image, avifRGBImage& rgb)
{
    if (!rgb.pixels || image.depth > 16 || image.depth < 8 || !image.yuvPlanes[AVIF_CHAN_Y])
        return false;
    avifPixelFormatInfo format;
    avifGetPixelFormatInfo(image.yuvFormat, &format);
    // Missing chroma planes are read as grey, with cb and cr left at 0.
    const bool mono = format.monochrome || !image.yuvPlanes[AVIF_CHAN_U] || !image.yuvPlanes[AVIF_CHAN_V];
    const bool wideIn = image.depth > 8, wideOut = rgb.depth > 8;
    // Any other RGB format yields 0 channels and is refused.
    const int channels = rgb.format == AVIF_RGB_FORMAT_RGBA ? 4 : rgb.format == AVIF_RGB_FORMAT_RGB ? 3 : 0;
    if (!channels)
        return false;
    // For depth 10: top is 1023 and unit is 4, so limited-range luma spans 64 to 940.
    const double top = double((1 << image.depth) - 1);
    const double unit = double(1 << (image.depth - 8));
    const bool full = image.yuvRange == AVIF_RANGE_FULL;
    const double outTop = wideOut ? 65535.0 : 255.0;
    // memcpy reads a 16-bit sample in host order without needing aligned rows.
    auto sample = [&](int plane, uint32_t x, uint32_t y) -> double {
        const uint8_t* row = image.yuvPlanes[plane] + std::size_t(y) * image.yuvRowBytes[plane];
        if (wideIn) {
            uint16_t v;
            std::memcpy(&v, row + std::size_t(x) * 2, 2);
            return v;
        }
        return row[x];
    };
    auto put = [&](uint8_t* at, double value) {
        // Clamped, then rounded by adding 0.5 before truncation.
        const double scaled = std::clamp(value, 0.0, 1.0) * outTop + 0.5;
        if (wideOut) {
            const uint16_t v = uint16_t(scaled);
            std::memcpy(at, &v, 2);
        } else {
            *at = uint8_t(scaled);
        }
    };
    const int sampleBytes = wideOut ? 2 : 1;
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* out = rgb.pixels + std::size_t(y) * rgb.rowBytes;
        for (uint32_t x = 0; x < image.width; ++x, out += channels * sampleBytes) {
            // Example: 10-bit limited Y' of 940 gives (940 - 64) / 876 = 1.
            const double luma = full ? sample(AVIF_CHAN_Y, x, y) / top : (sample(AVIF_CHAN_Y, x, y) - 16 * unit) / (219 * unit);
            double cb = 0, cr = 0;
            if (!mono) {
                // Nearest chroma sample: with 4:2:0 shifts of 1, x = 5 reads cx = 2.
                const uint32_t cx = x >> format.chromaShiftX, cy = y >> format.chromaShiftY;
                // At 10 bits the middle is 512 in both ranges; the range is 1023 full or 896
                // limited.
                const double middle = full ? double(1 << (image.depth - 1)) : 128 * unit;
                const double range = full ? top : 224 * unit;
                cb = (sample(AVIF_CHAN_U, cx, cy) - middle) / range;
                cr = (sample(AVIF_CHAN_V, cx, cy) - middle) / range;
            }
            // BT.2020 table 4, solved for B' and R'; G from the luminance
            // the picture keeps constant.
            const double blue = luma + (cb <= 0 ? 1.9404 : 1.5816) * cb;
            // Example: cr = 0.1 gives red = luma + 0.09936.
            const double red = luma + (cr <= 0 ? 1.7184 : 0.9936) * cr;
            const double linearY = Decode(luma), linearB = Decode(blue), linearR = Decode(red);
            // Linear Y = 0.2627 R + 0.6780 G + 0.0593 B, solved for G and then re-encoded, so all
            // three outputs are nonlinear.
            const double green = Encode((linearY - 0.2627 * linearR - 0.0593 * linearB) / 0.6780);
            put(out, red);
            put(out + sampleBytes, green);
            put(out + 2 * sampleBytes, blue);
            if (channels == 4) {
                double a = 1.0;
                if (image.alphaPlane) {
                    const uint8_t* row = image.alphaPlane + std::size_t(y) * image.alphaRowBytes;
                    if (wideIn) {
                        uint16_t v;
                        std::memcpy(&v, row + std::size_t(x) * 2, 2);
                        // Alpha is scaled by the image's depth as full range, with no
                        // limited-range offset.
                        a = v / top;
                    } else {
                        a = row[x] / top;
                    }
                }
                // An RGBA output with no alpha plane is written opaque.
                put(out + 3 * sampleBytes, a);
            }
        }
    }
    return true;
}

}  // namespace imagesaver::picture
