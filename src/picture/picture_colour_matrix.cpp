#include "picture/picture_colour_matrix.h"

#include <algorithm>
#include <cmath>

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
    auto tables = std::unique_ptr<MatrixShaperTables>(new MatrixShaperTables);
    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[c]));
        if (!curve)
            return nullptr;
        for (int v = 0; v < 256; ++v)
            tables->linear_[std::size_t(c)][std::size_t(v)] = cmsEvalToneCurveFloat(curve, float(v / 255.0));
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
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            tables->matrix_[std::size_t(r * 3 + c)] = float(combined.v[r].n[c]);
    tables->encode_.resize(kEncodeSteps);
    for (int i = 0; i < kEncodeSteps; ++i)
        tables->encode_[std::size_t(i)] =
            static_cast<unsigned char>(std::lround(255.0 * SrgbEncode(i / double(kEncodeSteps - 1))));
    return tables;
}

void MatrixShaperTables::ConvertRow(unsigned char* rgb, int width) const
{
    const float* m = matrix_.data();
    const float scale = float(kEncodeSteps - 1);
    const unsigned char* encode = encode_.data();
    auto encoded = [&](float linear) {
        const float clamped = std::clamp(linear, 0.0f, 1.0f);
        return encode[int(clamped * scale + 0.5f)];
    };
    for (int x = 0; x < width; ++x, rgb += 3) {
        const float r = linear_[0][rgb[0]], g = linear_[1][rgb[1]], b = linear_[2][rgb[2]];
        rgb[0] = encoded(m[0] * r + m[1] * g + m[2] * b);
        rgb[1] = encoded(m[3] * r + m[4] * g + m[5] * b);
        rgb[2] = encoded(m[6] * r + m[7] * g + m[8] * b);
    }
}

}  // namespace imagesaver::picture
