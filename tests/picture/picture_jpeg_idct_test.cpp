// The vector inverse DCTs give libjpeg's own bytes at every scale: on
// photo-like pictures of each subsampling, and on coefficients at the
// extremes, whose blocks go back to libjpeg's transforms.
#include "picture/picture_jpeg_idct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

namespace imagesaver::picture {

namespace {

// Owns the buffer that jpeg_mem_dest fills and grows; the destructor frees it with std::free, and
// copying is deleted so that the buffer is freed only once.
struct Encoded {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    Encoded() = default;
    Encoded(const Encoded&) = delete;
    ~Encoded() { std::free(data); }
};

// A compressor writing into `out`, its defaults set for the size.
struct Compressor {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The error manager is installed before jpeg_create_compress, and the component count and
    // colour space are set before jpeg_set_defaults, because it reads them to choose the colour
    // space and sampling; for RGB, libjpeg's defaults give YCbCr with luma sampled 2x2, that is
    // 4:2:0.
    Compressor(Encoded& out, int width, int height, int components)
    {
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &out.data, &out.size);
        cinfo.image_width = JDIMENSION(width);
        cinfo.image_height = JDIMENSION(height);
        cinfo.input_components = components;
        cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
        jpeg_set_defaults(&cinfo);
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
};

// Smooth shapes with grain, as a camera's photo: most blocks carry a few
// coefficients, some many.
void EncodePhoto(Encoded& out, int width, int height, int components, int quality, bool subsampled, unsigned seed)
{
    // A fixed seed for each call makes every picture, and so every failure, reproducible.
    std::minstd_rand random(seed);
    std::vector<unsigned char> pixels(std::size_t(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // At x = 0, y = 0, c = 0 the wave is 127 + 100·sin(0)·cos(0) = 127; grain adds
                // −20..20, and edge adds 60 wherever (x/37 + y/29) is a multiple of 3, for example
                // the whole 37×29 patch at the origin, which gives sharp steps with many
                // coefficients.
                const double wave = 127 + 100 * std::sin(x * (0.05 + 0.03 * c) + y * 0.07) * std::cos(y * 0.04 - c);
                const int grain = int(random() % 41) - 20;
                const int edge = (x / 37 + y / 29) % 3 == 0 ? 60 : 0;
                pixels[(std::size_t(y) * width + x) * components + c] =
                    static_cast<unsigned char>(std::clamp(int(wave) + grain + edge, 0, 255));
            }
    Compressor compressor(out, width, height, components);
    jpeg_compress_struct& cinfo = compressor.cinfo;
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Setting every factor to 1 gives 4:4:4; otherwise the 4:2:0 defaults stay, and greyscale has
    // only one component.
    if (components == 3 && !subsampled)
        for (int c = 0; c < 3; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = pixels.data() + std::size_t(cinfo.next_scanline) * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
}

// Coefficients drawn at every magnitude, up to the format's limits, under
// 16-bit quantisation tables (libjpeg's encoder keeps their entries up to
// 32767): many blocks whose values would leave 32 bits, beside ordinary ones.
void EncodeExtremes(Encoded& out, int width, int height, unsigned seed)
{
    std::minstd_rand random(seed);
    Compressor compressor(out, width, height, 3);
    jpeg_compress_struct& cinfo = compressor.cinfo;
    // Tables 0 and 1 each draw every entry with equal odds from 1..8, 1..255 or 1..32767; a scale
    // of 100 keeps the values as drawn, and FALSE for baseline lets entries exceed 255.
    for (int table = 0; table < 2; ++table) {
        unsigned int values[DCTSIZE2];
        for (unsigned int& v : values) {
            const unsigned kind = random() % 3;
            v = kind == 0 ? 1 + random() % 8 : kind == 1 ? 1 + random() % 255 : 1 + random() % 32767;
        }
        jpeg_add_quant_table(&cinfo, table, values, 100, FALSE);
    }
    jvirt_barray_ptr arrays[3];
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        // The sizes assume a largest sampling factor of 2: luma (factor 2) gets (96·2/2 + 7)/8 =
        // 12 blocks across and 10 down at 96×80, and chroma (factor 1) gets 6 across and 5 down.
        const int blocksWide = (width * comp.h_samp_factor / 2 + 7) / 8, blocksHigh = (height * comp.v_samp_factor / 2 + 7) / 8;
        arrays[c] = (*cinfo.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, TRUE,
                                                      JDIMENSION(blocksWide), JDIMENSION(blocksHigh),
                                                      JDIMENSION(comp.v_samp_factor));
    }
    // The coefficient arrays are realised here.
    jpeg_write_coefficients(&cinfo, arrays);
    // Filled only after jpeg_write_coefficients has realised the arrays. Each coefficient is 0
    // with odds 4/8, within ±7 with 2/8, within ±127 with 1/8 and within ±1023 with 1/8;
    // dequantised, 1023 × 32767 reaches 33,520,641.
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        for (JDIMENSION by = 0; by < comp.height_in_blocks; ++by) {
            JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c], by, 1, TRUE);
            for (JDIMENSION bx = 0; bx < comp.width_in_blocks; ++bx)
                for (int k = 0; k < DCTSIZE2; ++k) {
                    const unsigned kind = random() % 8;
                    const int limit = kind == 0 ? 1023 : kind == 1 ? 127 : kind < 4 ? 7 : 0;
                    row[0][bx][k] = JCOEF(limit ? int(random() % (2 * limit + 1)) - limit : 0);
                }
        }
    }
    // Entropy-codes the coefficients stored in the arrays, with the quantisation tables built
    // above.
    jpeg_finish_compress(&cinfo);
}

// vectorComponents holds what UseVectorInverseDct returned; it stays 0 when the vector path was
// not asked for.
struct Decoded {
    std::vector<unsigned char> pixels;
    int vectorComponents = 0;
};

// jpeg_read_header resets the decompression parameters, so they are set after it and before
// jpeg_start_decompress. JDCT_ISLOW fixes libjpeg's integer transform as the reference, and
// scale/8 picks the output size: 203 wide at 3/8 gives ⌈76.125⌉ = 77. The vector transforms are
// installed after the start and before the first scanline is read.
Decoded Decode(const Encoded& file, int scale, bool vector, bool fancy)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data, file.size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.scale_num = JDIMENSION(scale);
    cinfo.scale_denom = 8;
    cinfo.do_fancy_upsampling = fancy ? TRUE : FALSE;
    jpeg_start_decompress(&cinfo);
    Decoded out;
    if (vector)
        out.vectorComponents = UseVectorInverseDct(&cinfo);
    const std::size_t stride = std::size_t(cinfo.output_width) * cinfo.output_components;
    out.pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// The vector components are counted only on processors with AVX2.
bool HaveAvx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace

TEST(JpegVectorInverseDct, GivesLibjpegsBytesAtEveryScale)
{
    struct Case {
        const char* what;
        int components, quality;
        bool subsampled;
    };
    // Odd sizes: partial blocks at the right and bottom edges.
    const Case cases[] = {
        {"4:2:0 at 90", 3, 90, true},
        {"4:2:0 at 100", 3, 100, true},
        {"4:4:4 at 75", 3, 75, false},
        {"grey at 95", 1, 95, false},
    };
    // Each case gets its own seed, so the grain differs from case to case.
    unsigned seed = 1;
    for (const Case& c : cases) {
        Encoded file;
        // 203 = 25·8 + 3 and 117 = 14·8 + 5, so 4:2:0 pictures also end in partial 16-pixel MCUs.
        EncodePhoto(file, 203, 117, c.components, c.quality, c.subsampled, seed++);
        for (int scale = 1; scale <= 8; ++scale)
            for (bool fancy : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.what << ", scale " << scale << "/8" << (fancy ? ", smoothed" : ""));
                const Decoded plain = Decode(file, scale, false, fancy);
                const Decoded vector = Decode(file, scale, true, fancy);
                // Byte-for-byte, against libjpeg's own output at the same scale and smoothing.
                EXPECT_EQ(vector.pixels, plain.pixels);
                // 3/8, 5/8 and 6/8 take it for every component (colour
                // planes stored at half size at 6, 10 or 12 points).
                if (HaveAvx2() && (scale == 3 || scale == 5 || scale == 6)) {
                    EXPECT_EQ(vector.vectorComponents, c.components);
                }
            }
    }
}

TEST(JpegVectorInverseDct, ValuesBeyondThirtyTwoBitsGoToLibjpeg)
{
    for (unsigned seed : {7u, 8u}) {
        Encoded file;
        // 96×80 is a whole number of 16×16 MCUs, so this test exercises only the coefficient
        // values and no partial edges.
        EncodeExtremes(file, 96, 80, seed);
        for (int scale : {3, 5, 6}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", scale " << scale << "/8");
            const Decoded vector = Decode(file, scale, true, false);
            EXPECT_EQ(vector.pixels, Decode(file, scale, false, false).pixels);
            if (HaveAvx2()) {
                // Every component is still taken even with the extreme values present, so the test
                // depends on the pixels matching rather than on any component being left out.
                EXPECT_EQ(vector.vectorComponents, 3);
            }
        }
    }
}

}  // namespace imagesaver::picture
