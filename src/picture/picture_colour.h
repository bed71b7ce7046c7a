#pragma once
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <memory>

namespace imagesaver::picture {

// What a picture's samples mean, as its file says: an ICC profile, or the
// code points of ITU-T H.273 (colour primaries and transfer characteristics)
// that HEIF, AVIF and JPEG XL files carry instead. Without either the samples
// are sRGB.
struct PictureColour {
    QByteArray Icc;
    int Primaries = 2;  // 1 BT.709, 2 unspecified, 9 BT.2020, 12 Display P3, ...
    int Transfer = 2;   // 1 BT.709, 13 sRGB, 8 linear, 16 PQ, 18 HLG, ...
};

bool IsHdrTransfer(int transfer);

// Turns a picture's samples into the 8-bit sRGB the show displays, through
// Little CMS. Pictures of more than 8 bits per sample go row by row at full
// size, each sample converted at 16 bits and dithered to 8, so smooth
// gradients keep no bands; PQ and HLG pictures are mapped from their light
// levels so that their reference white (203 cd/m²) shows near the screen's
// white and brighter highlights roll off smoothly instead of clipping.
// Pictures of 8 bits are converted after fitting, on the smaller picture.
class PictureColourConverter {
public:
    explicit PictureColourConverter(const PictureColour& colour);
    ~PictureColourConverter();
    PictureColourConverter(const PictureColourConverter&) = delete;
    PictureColourConverter& operator=(const PictureColourConverter&) = delete;

    // True when 8-bit samples need no change (sRGB, or a colour space close
    // enough that every viewer shows it as is, such as BT.709).
    bool IsIdentityFor8Bit() const { return !transform8_; }
    // One row of `width` RGB pixels of 16 bits per sample (full range)
    // into 8-bit sRGB; `x` and `y` place the row in the picture, for the
    // dither pattern. Safe to call from several threads at once.
    void ConvertWideRow(const std::uint16_t* rgb16, unsigned char* rgb8, int width, int x, int y) const;
    // An RGB888 picture converted in place.
    void Convert8BitPicture(QImage& rgb888) const;

private:
    struct Transform;
    std::unique_ptr<Transform> transform8_;   // 8 bits to 8, none for identity
    std::unique_ptr<Transform> transform16_;  // 16 bits to 16
    // HDR: 16-bit code value to tone-mapped light, encoded with sRGB's curve.
    std::unique_ptr<std::uint16_t[]> hdrLevels_;
};

}  // namespace imagesaver::picture
