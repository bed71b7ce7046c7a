#include "picture/picture_colour.h"

#include "picture/picture_colour_matrix.h"
#include "platform/debug_log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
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

constexpr std::array<double, 8> kSrgbChromaticities{0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};

// PNG's gAMA of 1/2.2 with sRGB's chromaticities (or none) is how PNG
// writers label sRGB pictures, and viewers show them as sRGB.
bool IsSrgbGammaAndChromaticities(const PictureColour& colour)
{
    if (std::abs(colour.Gamma - 1.0 / 2.2) > 0.005)
        return false;
    if (!colour.Chromaticities)
        return true;
    for (std::size_t i = 0; i < 8; ++i)
        if (std::abs((*colour.Chromaticities)[i] - kSrgbChromaticities[i]) > 0.01)
            return false;
    return true;
}

Profile ProfileFromIcc(const QByteArray& icc)
{
    Profile profile(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
    if (!profile) {
        platform::DebugLog("picture", QStringLiteral("colour profile not readable, shown as sRGB"));
        return nullptr;
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
    if (space != cmsSigRgbData && space != cmsSigGrayData && space != cmsSigCmykData) {
        platform::DebugLog("picture", QStringLiteral("colour profile not for RGB, gray or CMYK, shown as sRGB"));
        return nullptr;
    }
    return profile;
}

// A profile from PNG's gAMA and cHRM; nothing when they say sRGB.
Profile ProfileFromGamma(const PictureColour& colour)
{
    if (IsSrgbGammaAndChromaticities(colour) || (colour.Gamma <= 0 && !colour.Chromaticities))
        return nullptr;
    const std::array<double, 8> c = colour.Chromaticities.value_or(kSrgbChromaticities);
    const cmsCIExyY white{c[0], c[1], 1.0};
    const cmsCIExyYTRIPLE primaries{{c[2], c[3], 1.0}, {c[4], c[5], 1.0}, {c[6], c[7], 1.0}};
    cmsToneCurve* curve = colour.Gamma > 0 ? cmsBuildGamma(nullptr, std::clamp(1.0 / colour.Gamma, 0.1, 10.0))
                                           : TransferCurve(kTransferSrgb);
    if (!curve)
        return nullptr;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    if (!profile)
        platform::DebugLog("picture", QStringLiteral("gamma and chromaticities unusable, shown as sRGB"));
    return profile;
}

Profile ProfileFor(const PictureColour& colour)
{
    if (!colour.Icc.isEmpty())
        return ProfileFromIcc(colour.Icc);
    if (colour.Gamma > 0 || colour.Chromaticities)
        return ProfileFromGamma(colour);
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

// Sample layouts Little CMS reads: a gray profile's level is the first of
// the three equal channels of an RGB pixel.
cmsUInt32Number InputFormat(cmsColorSpaceSignature space, int bytes)
{
    if (space == cmsSigGrayData)
        return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | EXTRA_SH(2) | BYTES_SH(bytes);
    return COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(bytes);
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

// True when `convert` (8-bit RGB rows in place) moves no colour of a
// 17-level grid by more than one level: an sRGB profile under another name,
// which would cost a conversion and change nothing visible.
template <typename Convert>
bool ShowsAsSrgb(const Convert& convert)
{
    constexpr int kLevels = 17;
    std::vector<unsigned char> grid(std::size_t(kLevels * kLevels * kLevels) * 3);
    std::size_t at = 0;
    for (int r = 0; r < kLevels; ++r)
        for (int g = 0; g < kLevels; ++g)
            for (int b = 0; b < kLevels; ++b) {
                grid[at++] = static_cast<unsigned char>(std::min(255, r * 16));
                grid[at++] = static_cast<unsigned char>(std::min(255, g * 16));
                grid[at++] = static_cast<unsigned char>(std::min(255, b * 16));
            }
    std::vector<unsigned char> shown = grid;
    convert(shown.data(), int(shown.size() / 3));
    for (std::size_t i = 0; i < grid.size(); ++i)
        if (std::abs(int(grid[i]) - int(shown[i])) > 1)
            return false;
    return true;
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

std::unique_ptr<PictureColourConverter::Transform> PictureColourConverter::MakeTransform(void* source, std::uint32_t in,
                                                                                       void* srgb, std::uint32_t out)
{
    // No cache: the transforms run on several threads at once.
    auto t = std::make_unique<Transform>();
    t->handle = cmsCreateTransform(source, in, srgb, out, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    return t->handle ? std::move(t) : nullptr;
}

// Making the 16-bit transform costs as much as converting a fitted 8-bit
// photo; it waits until a wide row asks for it, and is then kept with the
// profile's other conversions for every later picture that has it.
struct PictureColourConverter::WideTransform {
    PictureColour Colour;
    cmsUInt32Number In = 0;
    std::once_flag Made;
    std::unique_ptr<Transform> Handle;
};

const PictureColourConverter::Transform* PictureColourConverter::Wide() const
{
    if (!wide_)
        return nullptr;
    std::call_once(wide_->Made, [w = wide_.get()] {
        const Profile source = ProfileFor(w->Colour);
        const Profile srgb(cmsCreate_sRGBProfile());
        if (source && srgb)
            w->Handle = MakeTransform(source.get(), w->In, srgb.get(), TYPE_RGB_16);
        if (!w->Handle)
            platform::DebugLog("picture", QStringLiteral("no 16-bit colour transform for the picture's profile, shown as sRGB"));
    });
    return wide_->Handle.get();
}

struct PictureColourConverter::Prepared {
    // 8 bits to 8, by the first of these there is; none for identity.
    std::unique_ptr<MatrixShaperTables> Matrix8;
    std::unique_ptr<std::array<std::array<unsigned char, 3>, 256>> Gray8;  // a gray profile's levels
    std::unique_ptr<Transform> Transform8;
    std::unique_ptr<Transform> TransformInk;  // inverted CMYK to RGB, 8 bits
    // The 16-bit transform wide rows need, made on first use and shared by
    // every picture with this colour description.
    std::shared_ptr<WideTransform> Wide;
};

std::shared_ptr<const PictureColourConverter::Prepared> PictureColourConverter::Prepare(const PictureColour& colour)
{
    const bool hdr = colour.Icc.isEmpty() && colour.Gamma <= 0 && !colour.Chromaticities &&
                     IsHdrTransfer(colour.Transfer);
    Profile source = ProfileFor(colour);
    if (!source)
        return nullptr;
    // Only Little CMS's own transforms need sRGB's profile, whose making is
    // costly (its curve is sampled at 4096 points).
    Profile srgb;
    const auto srgbProfile = [&srgb] {
        if (!srgb)
            srgb.reset(cmsCreate_sRGBProfile());
        return srgb.get();
    };
    auto prepared = std::make_shared<Prepared>();
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
    if (space == cmsSigCmykData) {
        if (srgbProfile())
            prepared->TransformInk = MakeTransform(source.get(), TYPE_CMYK_8_REV, srgb.get(), TYPE_RGB_8);
        if (!prepared->TransformInk) {
            platform::DebugLog("picture", QStringLiteral("no colour transform for the CMYK profile, converted plainly"));
            return nullptr;
        }
        return prepared;
    }
    if (!hdr) {
        if ((prepared->Matrix8 = MatrixShaperTables::For(source.get()))) {
            if (ShowsAsSrgb([&](unsigned char* rgb, int width) { prepared->Matrix8->ConvertRow(rgb, width); }))
                return nullptr;  // the profile shows as sRGB
        } else if (!srgbProfile() ||
                   !(prepared->Transform8 = MakeTransform(source.get(), InputFormat(space, 1), srgb.get(), TYPE_RGB_8))) {
            platform::DebugLog("picture", QStringLiteral("no colour transform for the picture's profile, shown as sRGB"));
            return nullptr;
        } else if (space == cmsSigGrayData) {
            // One level in, one colour out: a table of all 256.
            prepared->Gray8 = std::make_unique<std::array<std::array<unsigned char, 3>, 256>>();
            unsigned char levels[256 * 3];
            for (int v = 0; v < 256; ++v)
                levels[3 * v] = levels[3 * v + 1] = levels[3 * v + 2] = static_cast<unsigned char>(v);
            cmsDoTransform(prepared->Transform8->handle, levels, prepared->Gray8->data(), 256);
            prepared->Transform8.reset();
        } else if (ShowsAsSrgb([&](unsigned char* rgb, int width) {
                       cmsDoTransform(prepared->Transform8->handle, rgb, rgb, cmsUInt32Number(width));
                   })) {
            return nullptr;
        }
    }
    prepared->Wide = std::make_shared<WideTransform>();
    prepared->Wide->Colour = colour;
    prepared->Wide->In = InputFormat(space, 2);
    return prepared;
}

namespace {

// The colour description as a key of the prepared conversions' cache.
QByteArray CacheKey(const PictureColour& colour)
{
    QByteArray key = colour.Icc;
    key += '\0' + QByteArray::number(colour.Primaries) + ' ' + QByteArray::number(colour.Transfer) + ' ' +
           QByteArray::number(colour.Gamma, 'g', 17);
    if (colour.Chromaticities)
        for (double c : *colour.Chromaticities)
            key += ' ' + QByteArray::number(c, 'g', 17);
    return key;
}

}  // namespace

namespace {

using HdrLevelTable = std::array<std::uint16_t, 65536>;

HdrLevelTable MakeHdrLevels(bool pq)
{
    HdrLevelTable levels;
    for (int code = 0; code < 65536; ++code) {
        const double level = code / 65535.0;
        const double nits = pq ? PqToNits(level) : HlgToNits(level);
        const double light = std::clamp(RollOff(nits / kReferenceWhiteNits), 0.0, 1.0);
        const double encoded = light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1.0 / 2.4) - 0.055;
        levels[std::size_t(code)] = std::uint16_t(std::lround(encoded * 65535.0));
    }
    return levels;
}

// A transfer's table depends on nothing else (reference white is fixed), so
// it is made once, on first use, and shared by every picture after: making
// it takes 65,536 powers or exponentials, about as long as converting a
// fitted photo's rows.
const std::uint16_t* HdrLevels(bool pq)
{
    if (pq) {
        static const HdrLevelTable pqLevels = MakeHdrLevels(true);
        return pqLevels.data();
    }
    static const HdrLevelTable hlgLevels = MakeHdrLevels(false);
    return hlgLevels.data();
}

}  // namespace

PictureColourConverter::PictureColourConverter(const PictureColour& colour)
{
    const bool hdr = colour.Icc.isEmpty() && colour.Gamma <= 0 && !colour.Chromaticities &&
                     IsHdrTransfer(colour.Transfer);
    if (hdr)
        hdrLevels_ = HdrLevels(colour.Transfer == kTransferPq);
    // The last few colour descriptions seen and what they prepared (null
    // for sRGB and for profiles that cannot be used, which are then not
    // read again either).
    struct Recent {
        QByteArray Key;
        std::shared_ptr<const Prepared> Conversion;
    };
    static std::mutex mutex;
    static std::vector<Recent> recent;  // most recent first
    constexpr std::size_t kRemembered = 8;
    const QByteArray key = CacheKey(colour);
    // Under the lock, the list is only looked at or changed: a new profile
    // is read outside it, so that the pictures of other monitors with
    // profiles already seen never wait for it. Two pictures with the same
    // new profile at once may both read it; the first one kept stays.
    const auto take = [&]() -> bool {
        const auto found = std::find_if(recent.begin(), recent.end(), [&](const Recent& r) { return r.Key == key; });
        if (found == recent.end())
            return false;
        std::rotate(recent.begin(), found, found + 1);
        prepared_ = recent.front().Conversion;
        return true;
    };
    bool known = false;
    {
        const std::lock_guard lock(mutex);
        known = take();
    }
    if (!known) {
        std::shared_ptr<const Prepared> made = Prepare(colour);
        const std::lock_guard lock(mutex);
        if (!take()) {
            prepared_ = std::move(made);
            recent.insert(recent.begin(), Recent{key, prepared_});
            if (recent.size() > kRemembered)
                recent.pop_back();
        }
    }
    if (prepared_ && prepared_->Wide) {
        wide_ = prepared_->Wide;
        if (hdr && !Wide())
            wide_.reset();  // every HDR row takes the transform: made now
    }
}

PictureColourConverter::~PictureColourConverter() = default;

bool PictureColourConverter::IsIdentityFor8Bit() const
{
    return !prepared_ || (!prepared_->Matrix8 && !prepared_->Gray8 && !prepared_->Transform8);
}

bool PictureColourConverter::ConvertsInk() const
{
    return prepared_ && prepared_->TransformInk;
}

void PictureColourConverter::ConvertWideRow(const std::uint16_t* rgb16, unsigned char* rgb8, int width, int x,
                                            int y) const
{
    const int* thresholds = kBayer[y & 3];
    const std::size_t samples = std::size_t(width) * 3;
    std::vector<std::uint16_t> converted;
    const std::uint16_t* source = rgb16;
    const Transform* wide = Wide();
    if (hdrLevels_) {
        converted.resize(samples);
        for (std::size_t i = 0; i < samples; ++i)
            converted[i] = hdrLevels_[rgb16[i]];
        if (wide)
            cmsDoTransform(wide->handle, converted.data(), converted.data(), cmsUInt32Number(width));
        source = converted.data();
    } else if (wide) {
        converted.resize(samples);
        cmsDoTransform(wide->handle, rgb16, converted.data(), cmsUInt32Number(width));
        source = converted.data();
    }
    for (int i = 0; i < width; ++i) {
        const int threshold = thresholds[(x + i) & 3];
        rgb8[3 * i] = Dither(source[3 * i], threshold);
        rgb8[3 * i + 1] = Dither(source[3 * i + 1], threshold);
        rgb8[3 * i + 2] = Dither(source[3 * i + 2], threshold);
    }
}

void PictureColourConverter::ConvertInkRow(const unsigned char* cmyk, unsigned char* rgb, int width,
                                           bool inverted) const
{
    if (ConvertsInk()) {
        const cmsHTRANSFORM transform = prepared_->TransformInk->handle;
        if (inverted) {
            cmsDoTransform(transform, cmyk, rgb, cmsUInt32Number(width));
            return;
        }
        std::vector<unsigned char> flipped(std::size_t(width) * 4);
        for (std::size_t i = 0; i < flipped.size(); ++i)
            flipped[i] = static_cast<unsigned char>(255 - cmyk[i]);
        cmsDoTransform(transform, flipped.data(), rgb, cmsUInt32Number(width));
        return;
    }
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        rgb[0] = static_cast<unsigned char>((c * k + 127) / 255);
        rgb[1] = static_cast<unsigned char>((m * k + 127) / 255);
        rgb[2] = static_cast<unsigned char>((y * k + 127) / 255);
    }
}

void PictureColourConverter::Convert8BitPicture(QImage& rgb888) const
{
    if (IsIdentityFor8Bit() || rgb888.isNull())
        return;
    for (int y = 0; y < rgb888.height(); ++y)
        Convert8BitRow(rgb888.scanLine(y), rgb888.width());
}

void PictureColourConverter::Convert8BitRow(unsigned char* row, int width) const
{
    if (!prepared_)
        return;
    if (prepared_->Matrix8) {
        prepared_->Matrix8->ConvertRow(row, width);
    } else if (prepared_->Gray8) {
        for (int x = 0; x < width; ++x, row += 3)
            std::memcpy(row, (*prepared_->Gray8)[row[0]].data(), 3);
    } else if (prepared_->Transform8) {
        cmsDoTransform(prepared_->Transform8->handle, row, row, cmsUInt32Number(width));
    }
}

}  // namespace imagesaver::picture
