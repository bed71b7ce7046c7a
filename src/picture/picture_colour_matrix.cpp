#include "picture/picture_colour_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lcms2.h>
#include <lcms2_plugin.h>

namespace imagesaver::picture {

namespace {

// The profile's colorants (PCS, D50) as the columns of a matrix.
bool ColorantMatrix(cmsHPROFILE profile, cmsMAT3& m)
{
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
        if (!xyz)
            return false;
        m.v[0].n[c] = xyz->X;
        m.v[1].n[c] = xyz->Y;
        m.v[2].n[c] = xyz->Z;
    }
    return true;
}

double SrgbEncode(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

}  // namespace

std::unique_ptr<MatrixShaperTables> MatrixShaperTables::For(void* handle)
{
    auto* profile = static_cast<cmsHPROFILE>(handle);
    if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile))
        return nullptr;
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    std::array<std::array<float, 256>, 3> linear{};
    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[c]));
        if (!curve)
            return nullptr;
        for (int v = 0; v < 256; ++v)
            linear[std::size_t(c)][std::size_t(v)] = cmsEvalToneCurveFloat(curve, float(v / 255.0));
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsMAT3 source, target, inverse, combined;
    const bool ok = srgb && ColorantMatrix(profile, source) && ColorantMatrix(srgb, target) &&
                    _cmsMAT3inverse(&target, &inverse);
    if (srgb)
        cmsCloseProfile(srgb);
    if (!ok)
        return nullptr;
    _cmsMAT3per(&combined, &inverse, &source);
    // Each sum in steps, as the float it would be: its lowest and highest
    // over every colour, lane by lane.
    const double steps = kEncodeSteps - 1;
    double low = 0, high = 0;
    for (std::size_t r = 0; r < 3; ++r) {
        double lowest = 0, highest = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            double least = 0, most = 0;
            for (std::size_t v = 0; v < 256; ++v) {
                const double value = combined.v[r].n[c] * linear[c][v] * steps;
                if (!std::isfinite(value))
                    return nullptr;
                least = std::min(least, value);
                most = std::max(most, value);
            }
            lowest += least;
            highest += most;
        }
        low = std::min(low, lowest);
        high = std::max(high, highest);
    }
    // A real profile's colours lie within a few times sRGB's range.
    constexpr double kFurthest = 16.0 * kEncodeSteps;
    if (-low > kFurthest || high > kFurthest)
        return nullptr;
    const int offset = int(std::ceil(-low)) + 1;  // steps below 0 that a sum can reach, and one spare
    const double unit = double(1 << kFractionBits);
    auto tables = std::unique_ptr<MatrixShaperTables>(new MatrixShaperTables);
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t v = 0; v < 256; ++v)
            for (std::size_t r = 0; r < 3; ++r) {
                double value = combined.v[r].n[c] * linear[c][v] * steps * unit;
                if (c == 0)
                    value += (offset + 0.5) * unit;
                tables->columns_[c][v].Lanes[r] = std::uint32_t(std::lround(value));  // modulo 2^32
            }
    // The same for every picture: made once.
    static const std::vector<unsigned char> encode = [] {
        std::vector<unsigned char> levels(kEncodeSteps);
        for (int i = 0; i < kEncodeSteps; ++i)
            levels[std::size_t(i)] = static_cast<unsigned char>(std::lround(255.0 * SrgbEncode(i / double(kEncodeSteps - 1))));
        return levels;
    }();
    const int reach = offset + int(std::ceil(high)) + 2;
    tables->encode_.assign(std::size_t(reach), 255);
    std::fill_n(tables->encode_.begin(), offset, 0);
    std::copy_n(encode.begin(), std::min(kEncodeSteps, reach - offset), tables->encode_.begin() + offset);
    return tables;
}

void MatrixShaperTables::ConvertRow(unsigned char* rgb, int width) const
{
    // Four lanes at once (SSE2 on x86-64, NEON on ARM): the three columns'
    // sum, in whole steps of the table, which it cannot leave.
    // Unsigned, so that the shift is logical and the lanes index the table
    // as they are; the sums wrap around to where they belong.
    typedef std::uint32_t Lanes __attribute__((vector_size(16)));
    const unsigned char* encode = encode_.data();
    for (int x = 0; x < width; ++x, rgb += 3) {
        Lanes r, g, b;
        std::memcpy(&r, columns_[0][rgb[0]].Lanes, sizeof r);
        std::memcpy(&g, columns_[1][rgb[1]].Lanes, sizeof g);
        std::memcpy(&b, columns_[2][rgb[2]].Lanes, sizeof b);
        const Lanes step = (r + g + b) >> kFractionBits;
        rgb[0] = encode[step[0]];
        rgb[1] = encode[step[1]];
        rgb[2] = encode[step[2]];
    }
}

}  // namespace imagesaver::picture
