#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace imagesaver::picture {

// The conversion of a matrix/shaper RGB profile (what cameras, phones and
// PNG's gamma and chromaticities describe: three curves and a 3 x 3 matrix)
// to sRGB for 8-bit samples, as tables: each sample made linear by a lookup,
// the matrix applied, and the result encoded with sRGB's curve by a lookup
// fine enough that no level differs by more than one from Little CMS's own
// 16-bit result. About twenty times faster than Little CMS's 8-bit
// transform, which interpolates in a 3D table.
class MatrixShaperTables {
public:
    // Nothing when `profile` (a Little CMS profile handle) is not an RGB
    // matrix/shaper profile, or one whose matrix reaches so far outside
    // sRGB that its table would be unreasonably large.
    static std::unique_ptr<MatrixShaperTables> For(void* profile);

    // `width` RGB888 pixels converted in place.
    void ConvertRow(unsigned char* rgb, int width) const;

private:
    static constexpr int kEncodeSteps = 16384;
    // Fractional bits of the fixed-point sums below steps of the encoding
    // table: enough that a level differs from the exact sum's rounding only
    // where that lies within a hair of halfway. A sum stays below 2^32 for
    // any profile For accepts.
    static constexpr int kFractionBits = 12;
    // For each channel and level, that level's linear light times the
    // matrix's column (linear sRGB red, green, blue and a spare lane) in
    // steps of the encoding table, fixed point: a pixel is the sum of three
    // rows. The first channel's rows carry an offset that keeps every sum at
    // or above 0 and rounds it to the nearest step.
    struct alignas(16) TColumn {
        std::uint32_t Lanes[4];
    };
    std::array<std::array<TColumn, 256>, 3> columns_{};
    // sRGB levels of every step a sum can reach: below the offset's step
    // black, above the table's end white, so no sum needs clamping.
    std::vector<unsigned char> encode_;
};

}  // namespace imagesaver::picture
