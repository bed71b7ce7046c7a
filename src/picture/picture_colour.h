#pragma once
#include <QByteArray>
#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace imagesaver::picture {

class MatrixShaperTables;

// What a picture's samples mean, as its file says: an ICC profile (RGB,
// gray or CMYK), the code points of ITU-T H.273 (colour primaries and
// transfer characteristics) that HEIF, AVIF and JPEG XL files carry instead,
// or PNG's gamma and chromaticities. Without any of them the samples are
// sRGB.
struct PictureColour {
    QByteArray Icc;
    int Primaries = 2;  // 1 BT.709, 2 unspecified, 9 BT.2020, 12 Display P3, ...
    int Transfer = 2;   // 1 BT.709, 13 sRGB, 8 linear, 16 PQ, 18 HLG, ...
    // PNG's gAMA: the exponent the samples were encoded with (0.45455 for
    // 1/2.2); 0 when the file names none.
    double Gamma = 0;
    // PNG's cHRM: white, red, green and blue as x, y pairs.
    std::optional<std::array<double, 8>> Chromaticities;
};

bool IsHdrTransfer(int transfer);

// Turns a picture's samples into the 8-bit sRGB the show displays, through
// Little CMS. Pictures of more than 8 bits per sample go row by row at full
// size, each sample converted at 16 bits and dithered to 8, so smooth
// gradients keep no bands; PQ and HLG pictures are mapped from their light
// levels so that their reference white (203 cd/m²) shows near the screen's
// white and brighter highlights roll off smoothly instead of clipping.
// Pictures of 8 bits are converted at the fitted size, on the smaller
// picture, each row as the fitting finishes it.
// Profiles that show every colour within one level of sRGB are taken as
// sRGB and cost nothing. CMYK pictures go through ConvertInkRow, with their
// profile when they have one.
class PictureColourConverter {
public:
    explicit PictureColourConverter(const PictureColour& colour);
    ~PictureColourConverter();
    PictureColourConverter(const PictureColourConverter&) = delete;
    PictureColourConverter& operator=(const PictureColourConverter&) = delete;

    // True when 8-bit samples need no change (sRGB, or a colour space close
    // enough that every viewer shows it as is, such as BT.709).
    bool IsIdentityFor8Bit() const;
    // True when the picture's profile is for CMYK.
    bool ConvertsInk() const;
    // One row of `width` RGB pixels of 16 bits per sample (full range)
    // into 8-bit sRGB; `x` and `y` place the row in the picture, for the
    // dither pattern. Safe to call from several threads at once.
    void ConvertWideRow(const std::uint16_t* rgb16, unsigned char* rgb8, int width, int x, int y) const;
    // An RGB888 picture converted in place (a picture with a gray profile
    // holds its gray level in every channel).
    void Convert8BitPicture(QImage& rgb888) const;
    // One row of `width` RGB888 pixels converted in place, as above.
    void Convert8BitRow(unsigned char* rgb, int width) const;
    // One row of `width` CMYK pixels (ink 255 = full, or 0 = full when
    // `inverted`, as Adobe's JPEGs and JPEG XL store it) into RGB888: through
    // the picture's CMYK profile, or by the plain formula without one.
    void ConvertInkRow(const unsigned char* cmyk, unsigned char* rgb, int width, bool inverted) const;

private:
    struct Transform;
    struct WideTransform;
    struct Prepared;
    // The 16-bit transform, made when the first wide row comes: most
    // profiled pictures have 8 bits and never need it. Null for identity.
    const Transform* Wide() const;
    // A Little CMS transform from `source` to `srgb` (profile handles) in
    // the given formats; null when Little CMS makes none.
    static std::unique_ptr<Transform> MakeTransform(void* source, std::uint32_t in, void* srgb, std::uint32_t out);
    // What converting 8-bit and CMYK samples of `colour` takes, made from
    // its profile; nothing when the profile cannot be used.
    static std::shared_ptr<const Prepared> Prepare(const PictureColour& colour);

    // 8 bits to 8 and CMYK to RGB, made once for each profile and shared by
    // every picture that has it (the photos of one camera or phone carry
    // the same profile, and reading it costs more than converting a fitted
    // photo's colours); null for identity.
    std::shared_ptr<const Prepared> prepared_;
    std::shared_ptr<WideTransform> wide_;  // 16 bits to 16, shared with prepared_
    // HDR: 16-bit code value to tone-mapped light, encoded with sRGB's
    // curve; the transfer's shared table of 65,536 entries.
    const std::uint16_t* hdrLevels_ = nullptr;
};

}  // namespace imagesaver::picture
