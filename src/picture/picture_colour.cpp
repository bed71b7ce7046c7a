#include "picture/picture_colour.h"

#include "platform/debug_log.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <lcms2.h>

namespace imagesaver::picture {

namespace {

// H.273 transfer characteristics.
constexpr int kTransferBt709 = 1;
constexpr int kTransferUnspecified = 2;
constexpr int kTransferGamma22 = 4;
constexpr int kTransferGamma28 = 5;
constexpr int kTransferBt601 = 6;
constexpr int kTransferLinear = 8;
constexpr int kTransferSrgb = 13;
constexpr int kTransferBt2020TenBit = 14;
constexpr int kTransferBt2020TwelveBit = 15;
constexpr int kTransferPq = 16;
constexpr int kTransferHlg = 18;

// The light level of reference white in PQ and HLG pictures (ITU-R BT.2408).
constexpr double kReferenceWhiteNits = 203.0;
// Relative light below which HDR levels are shown as they are; above it
// they roll off towards the screen's white.
constexpr double kRollOffStart = 0.8;

struct Chromaticities {
    cmsCIExyY white;
    cmsCIExyYTRIPLE primaries;
};

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};

// H.273 colour primaries; nothing for sRGB's own (BT.709) and unknown ones.
std::optional<Chromaticities> PrimariesOf(int code)
{
    auto make = [](cmsCIExyY white, double rx, double ry, double gx, double gy, double bx, double by) {
        return Chromaticities{white, {{rx, ry, 1.0}, {gx, gy, 1.0}, {bx, by, 1.0}}};
    };
    switch (code) {
    case 4:  // BT.470 System M
        return make({0.310, 0.316, 1.0}, 0.67, 0.33, 0.21, 0.71, 0.14, 0.08);
    case 9:  // BT.2020 and BT.2100
        return make(kD65, 0.708, 0.292, 0.170, 0.797, 0.131, 0.046);
    case 11:  // DCI P3
        return make({0.314, 0.351, 1.0}, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060);
    case 12:  // Display P3
        return make(kD65, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060);
    default:  // BT.709 / sRGB, BT.601 and unspecified are shown as sRGB
        return std::nullopt;
    }
}

bool IsSrgbLikeTransfer(int transfer)
{
    switch (transfer) {
    case kTransferBt709:
    case kTransferUnspecified:
    case kTransferBt601:
    case kTransferSrgb:
    case kTransferBt2020TenBit:
    case kTransferBt2020TwelveBit:
        return true;
    default:
        return false;
    }
}

cmsToneCurve* TransferCurve(int transfer)
{
    switch (transfer) {
    case kTransferGamma22:
        return cmsBuildGamma(nullptr, 2.2);
    case kTransferGamma28:
        return cmsBuildGamma(nullptr, 2.8);
    case kTransferLinear:
    case kTransferPq:  // the levels are made linear before the transform
    case kTransferHlg:
        return cmsBuildGamma(nullptr, 1.0);
    default: {
        // sRGB's curve, as viewers show BT.709 and unspecified pictures.
        const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        return cmsBuildParametricToneCurve(nullptr, 4, srgb);
    }
    }
}

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

Profile ProfileFor(const PictureColour& colour)
{
    if (!colour.Icc.isEmpty()) {
        Profile icc(cmsOpenProfileFromMem(colour.Icc.constData(), cmsUInt32Number(colour.Icc.size())));
        if (!icc) {
            platform::DebugLog("picture", QStringLiteral("colour profile not readable, shown as sRGB"));
            return nullptr;
        }
        if (cmsGetColorSpace(icc.get()) != cmsSigRgbData) {
            platform::DebugLog("picture", QStringLiteral("colour profile not for RGB, shown as sRGB"));
            return nullptr;
        }
        return icc;
    }
    const std::optional<Chromaticities> primaries = PrimariesOf(colour.Primaries);
    const bool hdr = IsHdrTransfer(colour.Transfer);
    if (!primaries && IsSrgbLikeTransfer(colour.Transfer))
        return nullptr;
    const Chromaticities chosen =
        primaries.value_or(Chromaticities{kD65, {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}});
    // HDR levels arrive tone-mapped and encoded with sRGB's curve (see
    // ConvertWideRow), so that Little CMS can use its fast 16-bit path.
    cmsToneCurve* curve = TransferCurve(hdr ? kTransferSrgb : colour.Transfer);
    if (!curve)
        return nullptr;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfile(&chosen.white, &chosen.primaries, curves));
    cmsFreeToneCurve(curve);
    return profile;
}

// SMPTE ST 2084: a PQ level (0..1) to cd/m².
double PqToNits(double level)
{
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(level, 1.0 / m2);
    return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

// ITU-R BT.2100 HLG: a level (0..1) to cd/m² on a 1000 cd/m² display,
// with the system gamma of 1.2 taken per channel.
double HlgToNits(double level)
{
    constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    const double scene = level <= 0.5 ? level * level / 3.0 : (std::exp((level - c) / a) + b) / 12.0;
    return 1000.0 * std::pow(scene, 1.2);
}

// Light relative to reference white onto the screen's range: unchanged up
// to the roll-off, then an exponential approach to white whose slope meets
// the straight part, so highlights keep their gradation.
double RollOff(double relative)
{
    if (relative <= kRollOffStart)
        return relative;
    const double room = 1.0 - kRollOffStart;
    return kRollOffStart + room * (1.0 - std::exp(-(relative - kRollOffStart) / room));
}

// 4 x 4 ordered dither thresholds, in 1/16ths of an 8-bit step.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

inline unsigned char Dither(unsigned value16, int threshold)
{
    // value16 * 255 / 65535 in 1/256ths, plus a threshold in [0, 1): the
    // mean of the output is the exact value, so gradients show no steps.
    const unsigned scaled = (value16 * 255u * 256u + 32767u) / 65535u;
    return static_cast<unsigned char>((scaled + unsigned(threshold) * 16u + 8u) >> 8);
}

}  // namespace

bool IsHdrTransfer(int transfer)
{
    return transfer == kTransferPq || transfer == kTransferHlg;
}

struct PictureColourConverter::Transform {
    cmsHTRANSFORM handle = nullptr;
    ~Transform()
    {
        if (handle)
            cmsDeleteTransform(handle);
    }
};

PictureColourConverter::PictureColourConverter(const PictureColour& colour)
{
    const bool hdr = colour.Icc.isEmpty() && IsHdrTransfer(colour.Transfer);
    if (hdr) {
        hdrLevels_ = std::make_unique<std::uint16_t[]>(65536);
        const bool pq = colour.Transfer == kTransferPq;
        for (int code = 0; code < 65536; ++code) {
            const double level = code / 65535.0;
            const double nits = pq ? PqToNits(level) : HlgToNits(level);
            const double light = std::clamp(RollOff(nits / kReferenceWhiteNits), 0.0, 1.0);
            const double encoded = light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1.0 / 2.4) - 0.055;
            hdrLevels_[code] = std::uint16_t(std::lround(encoded * 65535.0));
        }
    }
    const Profile source = ProfileFor(colour);
    if (!source)
        return;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return;
    // No cache: the transforms run on several threads at once.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    auto make = [&](cmsUInt32Number in, cmsUInt32Number out) {
        auto t = std::make_unique<Transform>();
        t->handle = cmsCreateTransform(source.get(), in, srgb.get(), out, INTENT_PERCEPTUAL, flags);
        return t->handle ? std::move(t) : nullptr;
    };
    transform16_ = make(TYPE_RGB_16, TYPE_RGB_16);
    if (!hdr)
        transform8_ = make(TYPE_RGB_8, TYPE_RGB_8);
    if (!transform16_)
        platform::DebugLog("picture", QStringLiteral("no colour transform for the picture's profile, shown as sRGB"));
}

PictureColourConverter::~PictureColourConverter() = default;

void PictureColourConverter::ConvertWideRow(const std::uint16_t* rgb16, unsigned char* rgb8, int width, int x,
                                            int y) const
{
    const int* thresholds = kBayer[y & 3];
    const std::size_t samples = std::size_t(width) * 3;
    std::vector<std::uint16_t> converted;
    const std::uint16_t* source = rgb16;
    if (hdrLevels_) {
        converted.resize(samples);
        for (std::size_t i = 0; i < samples; ++i)
            converted[i] = hdrLevels_[rgb16[i]];
        if (transform16_)
            cmsDoTransform(transform16_->handle, converted.data(), converted.data(), cmsUInt32Number(width));
        source = converted.data();
    } else if (transform16_) {
        converted.resize(samples);
        cmsDoTransform(transform16_->handle, rgb16, converted.data(), cmsUInt32Number(width));
        source = converted.data();
    }
    for (int i = 0; i < width; ++i) {
        const int threshold = thresholds[(x + i) & 3];
        rgb8[3 * i] = Dither(source[3 * i], threshold);
        rgb8[3 * i + 1] = Dither(source[3 * i + 1], threshold);
        rgb8[3 * i + 2] = Dither(source[3 * i + 2], threshold);
    }
}

void PictureColourConverter::Convert8BitPicture(QImage& rgb888) const
{
    if (!transform8_ || rgb888.isNull())
        return;
    for (int y = 0; y < rgb888.height(); ++y) {
        uchar* row = rgb888.scanLine(y);
        cmsDoTransform(transform8_->handle, row, row, cmsUInt32Number(rgb888.width()));
    }
}

}  // namespace imagesaver::picture
