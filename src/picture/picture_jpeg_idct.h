#pragma once
#include <cstdio>

#include <jpeglib.h>

namespace imagesaver::picture {

// The reduced-size inverse DCTs libjpeg uses when it decodes at 3/8, 5/8 or
// 6/8 of the full size (3x3, 5x5 and 6x6 blocks, and the 6x6, 10x10 and
// 12x12 ones of colour planes stored at half size) are plain C, a third of a fitted
// decode's time. These do the same integer arithmetic eight columns, then
// eight rows, at a time with AVX2, giving the very bytes libjpeg gives; a
// block whose values could leave 32 bits is handed to libjpeg's own.
//
// Call after jpeg_start_decompress, with the decompressor's client_data
// free: it holds the libjpeg functions handed back to. Does nothing on a
// processor without AVX2, or when this libjpeg's tables are not laid out as
// expected. Returns the components given the faster transform.
int UseVectorInverseDct(j_decompress_ptr cinfo);

}  // namespace imagesaver::picture
