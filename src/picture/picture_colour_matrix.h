#pragma once
#include <array>
#include <memory>
#include <vector>

namespace imagesaver::picture {

// The conversion of a matrix/shaper RGB profile (what cameras, phones and
// PNG's gamma and chromaticities describe: three curves and a 3 x 3 matrix)
// to sRGB for 8-bit samples, as tables: each sample made linear by a lookup,
// the matrix applied, and the result encoded with sRGB's curve by a lookup
// fine enough that no level differs by more than one from Little CMS's own
// 16-bit result. About ten times faster than Little CMS's 8-bit transform,
// which interpolates in a 3D table.
class MatrixShaperTables {
public:
    // Nothing when `profile` (a Little CMS profile handle) is not an RGB
    // matrix/shaper profile.
    static std::unique_ptr<MatrixShaperTables> For(void* profile);

    // `width` RGB888 pixels converted in place.
    void ConvertRow(unsigned char* rgb, int width) const;

private:
    static constexpr int kEncodeSteps = 16384;
    // For each channel and level, that level's linear light times the
    // matrix's column (linear sRGB red, green, blue and a spare lane) in
    // steps of the encoding table: a pixel is the sum of three rows.
    struct alignas(16) TColumn {
        float Lanes[4];
    };
    std::array<std::array<TColumn, 256>, 3> columns_{};
    const unsigned char* encode_ = nullptr;  // sRGB levels of linear [0, 1] in kEncodeSteps, shared
};

}  // namespace imagesaver::picture
