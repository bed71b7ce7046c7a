#pragma once
// ICC profiles made with Little CMS for the tests, and the colour-managed
// reference they are checked against: Little CMS's own transform of a
// colour from the profile to sRGB, perceptual intent, as colour-managed
// viewers and lcms2's jpgicc/tificc show it.
#include <QByteArray>
#include <QColor>

#include <algorithm>
#include <array>
#include <memory>

#include <lcms2.h>

namespace imagesaver::picture::test {

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

inline QByteArray SaveProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size))
        return QByteArray();
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

// An RGB profile from white, red, green and blue as x, y pairs and a curve:
// a pure gamma, or sRGB's curve when `gamma` is 0.
inline QByteArray RgbProfile(const std::array<double, 8>& c, double gamma)
{
    const cmsCIExyY white{c[0], c[1], 1.0};
    const cmsCIExyYTRIPLE primaries{{c[2], c[3], 1.0}, {c[4], c[5], 1.0}, {c[6], c[7], 1.0}};
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = gamma > 0 ? cmsBuildGamma(nullptr, gamma) : cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return SaveProfile(profile.get());
}

inline constexpr std::array<double, 8> kSrgbChromaticities{0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
inline constexpr std::array<double, 8> kP3Chromaticities{0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
inline constexpr std::array<double, 8> kAdobeChromaticities{0.3127, 0.3290, 0.640, 0.330, 0.210, 0.710, 0.150, 0.060};

inline QByteArray DisplayP3Profile() { return RgbProfile(kP3Chromaticities, 0); }
inline QByteArray AdobeRgbProfile() { return RgbProfile(kAdobeChromaticities, 563.0 / 256.0); }
inline QByteArray SrgbProfile()
{
    Profile profile(cmsCreate_sRGBProfile());
    return SaveProfile(profile.get());
}

inline QByteArray GrayProfile(double gamma)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return SaveProfile(profile.get());
}

// A CMYK printing profile of a press whose inks are not the plain formula's:
// cyan takes away some green too, magenta some blue, and black only 85 % of
// the light, so a picture converted without the profile shows other colours.
inline QByteArray CmykProfile()
{
    Profile srgb(cmsCreate_sRGBProfile());
    Profile lab(cmsCreateLab4Profile(nullptr));
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    Profile profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
    cmsSetColorSpace(profile.get(), cmsSigCmykData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    auto sample = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
        const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
        const double black = 1 - 0.85 * k;
        const double rgb[3] = {(1 - c) * black, (1 - m) * (1 - 0.3 * c) * black, (1 - y) * (1 - 0.3 * m) * black};
        cmsCIELab lab;
        cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
        cmsFloat2LabEncoded(out, &lab);
        return 1;
    };
    cmsStageSampleCLut16bit(table, sample, toLab, 0);
    // ICC v4's lutAtoBType holds curves, a table and curves.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile.get(), cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    return SaveProfile(profile.get());
}

// `count` pixels of `format` (a Little CMS format) as sRGB, through `icc`.
inline void ToSrgb(const QByteArray& icc, cmsUInt32Number format, const void* pixels, unsigned char* rgb, int count)
{
    Profile source(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
    Profile srgb(cmsCreate_sRGBProfile());
    cmsHTRANSFORM transform =
        cmsCreateTransform(source.get(), format, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    cmsDoTransform(transform, pixels, rgb, cmsUInt32Number(count));
    cmsDeleteTransform(transform);
}

inline QColor ToSrgb(const QByteArray& icc, QColor colour)
{
    const unsigned char in[3] = {uchar(colour.red()), uchar(colour.green()), uchar(colour.blue())};
    unsigned char out[3];
    ToSrgb(icc, TYPE_RGB_8, in, out, 1);
    return QColor(out[0], out[1], out[2]);
}

}  // namespace imagesaver::picture::test
