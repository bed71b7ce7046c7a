#pragma once
#include "picture/picture_decoder.h"
#include "picture/picture_heif_layout.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

struct de265_image;

namespace imagesaver::picture {

// An HEVC-coded HEIF image decoded by libde265 itself rather than through
// libheif: libheif 1.15 copies libde265's picture into an image of its own
// and converts that into full-size RGB planes (then, for interleaved RGB,
// into a third buffer), 4.5 to 9 bytes a pixel beside libde265's picture.
// Here the rows are converted from libde265's own planes as they are used.
class HevcImage {
public:
    HevcImage() = default;
    HevcImage(const HevcImage&) = delete;
    HevcImage& operator=(const HevcImage&) = delete;
    ~HevcImage();

    // Decodes the item's parameter sets `headers` (each preceded by its
    // length in 4 bytes) and its `data` (NAL units preceded by their lengths
    // in `lengthSize` bytes), keeping the first picture. Looks at `stop`
    // between NAL units. Why it failed (the path left empty), or nothing.
    // `data` is let go once libde265 holds its own copy.
    std::optional<TPictureFailure> Decode(const QByteArray& headers, QByteArray data, int lengthSize,
                                          const std::atomic<bool>* stop);

    const de265_image* Picture() const { return picture_; }

private:
    void* decoder_ = nullptr;  // libde265's de265_decoder_context
    const de265_image* picture_ = nullptr;
};

// The planes of a decoded picture, as libde265 made them.
struct YCbCrPlanes {
    const std::uint8_t* Plane[3] = {};  // Y, Cb, Cr; all three Y for a grey picture
    int Stride[3] = {};                 // in bytes
    int Bits = 8;                       // stored in 2 bytes a sample above 8
    int ShiftX = 0, ShiftY = 0;         // chroma subsampling: 4:2:0 is 1, 1
    bool Grey = false;
    QSize Size;
};

// The planes of `picture`; no value for a picture whose planes differ in
// depth or lie outside 8 to 16 bits a sample.
std::optional<YCbCrPlanes> PlanesOf(const de265_image* picture);

// The matrix and range that libheif 1.15 converts a picture's samples by:
// those of the item's 'nclx' colour property when it has one, otherwise the
// stream's own (its video usability information), where libheif keeps only
// the values it knows and counts others as unspecified.
struct HevcColourRule {
    int Matrix = 2;
    int Primaries = 2;
    bool FullRange = false;
};
HevcColourRule HevcColourRuleOf(const std::optional<HeifLayout::Nclx>& item, const de265_image* picture);

// Converts rows of YCbCr planes to RGB exactly as libheif 1.15 does (its
// YCbCr to RGB step: the nearest chroma sample, the matrix in floats,
// rounded half up): 8 bits a sample, or at the picture's own depth. Covers
// every matrix but YCgCo (8), which libheif clips to 8 bits at any depth.
class YCbCrToRgb {
public:
    explicit YCbCrToRgb(const HevcColourRule& rule);
    static bool Covers(const HevcColourRule& rule) { return rule.Matrix != 8; }

    // Pixels [x0, x1) of row `y`, three samples each, into `out` (8-bit
    // planes) or `out16` (deeper ones, at the planes' depth).
    void Row(const YCbCrPlanes& planes, int y, int x0, int x1, std::uint8_t* out, std::uint16_t* out16) const;

private:
    HevcColourRule rule_;
    float redFromCr_, greenFromCb_, greenFromCr_, blueFromCb_;
};

}  // namespace imagesaver::picture
