#pragma once
// Minimal DNG files written through libtiff, since no camera file can be had
// for the tests and benchmarks: a CFA sensor picture (an RGGB Bayer mosaic of
// `sensor`, 16 bits) with, when `preview` is not null, that picture as a
// JPEG in the first directory and the sensor data in a sub-directory, as
// cameras and converters write them. `orientation` is the DNG's Orientation.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

#include <tiffio.h>

namespace imagesaver::picture {

inline bool WriteMinimalDng(const QString& path, const QImage& sensor, const QImage& preview, int orientation,
                            int previewQuality = 95)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    static const uint8_t version[4] = {1, 4, 0, 0};
    static const uint8_t pattern[4] = {0, 1, 1, 2};
    static const uint16_t repeat[2] = {2, 2};
    auto identity = [&] {
        TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
        TIFFSetField(tif, TIFFTAG_MAKE, "Test");
        TIFFSetField(tif, TIFFTAG_MODEL, "Camera");
        TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(orientation));
    };
    bool ok = true;
    if (!preview.isNull()) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ok = preview.save(&buffer, "JPEG", previewQuality);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_REDUCEDIMAGE));
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(preview.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(preview.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_JPEG));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_YCBCR));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(preview.height()));
        identity();
        uint64_t subIfd = 0;
        TIFFSetField(tif, TIFFTAG_SUBIFD, uint16_t(1), &subIfd);
        ok = ok && TIFFWriteRawStrip(tif, 0, jpeg.data(), jpeg.size()) >= 0 && TIFFWriteDirectory(tif);
    }
    const int w = sensor.width(), h = sensor.height();
    const QImage rgb = sensor.convertToFormat(QImage::Format_RGB888);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(0));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_CFA));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    if (preview.isNull())
        identity();
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    std::vector<uint16_t> mosaic(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x)
            mosaic[std::size_t(y) * w + x] = uint16_t(row[x * 3 + pattern[(y % 2) * 2 + x % 2]] * 257);
    }
    ok = ok && TIFFWriteRawStrip(tif, 0, mosaic.data(), tmsize_t(mosaic.size() * 2)) >= 0 && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok;
}

}  // namespace imagesaver::picture
