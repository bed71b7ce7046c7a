#pragma once
// Minimal DNG files written through libtiff, since no camera file can be had
// for the tests and benchmarks: a CFA sensor picture (an RGGB Bayer mosaic of
// `sensor`, 16 bits) with, when there is a preview, that picture (a JPEG, or
// uncompressed rows, which a test may give a hostile layout) in the first
// directory and the sensor data in a sub-directory, as cameras and
// converters write them. `orientation` is the DNG's Orientation.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

#include <tiffio.h>

namespace imagesaver::picture {

// The layout of the preview directory a DNG is written with.
struct DngPreview {
    QImage Picture;            // none: no preview directory
    bool Jpeg = true;          // else uncompressed 8-bit RGB rows
    int Quality = 95;          // JPEG
    qint64 StripBytes = -1;    // uncompressed: the strip's stated length (padded with grey), -1 its pixels
    int StatedCompression = -1;  // uncompressed: the Compression tag written over 1, -1 keeps it
};

inline bool WriteDng(const QString& path, const QImage& sensor, const DngPreview& preview, int orientation)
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
    if (!preview.Picture.isNull()) {
        QByteArray data;
        if (preview.Jpeg) {
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            ok = preview.Picture.save(&buffer, "JPEG", preview.Quality);
        } else {
            const QImage rgb = preview.Picture.convertToFormat(QImage::Format_RGB888);
            for (int y = 0; y < rgb.height(); ++y)
                data.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
            if (preview.StripBytes >= 0)
                data.resize(preview.StripBytes, char(0x80));
        }
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_REDUCEDIMAGE));
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(preview.Picture.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(preview.Picture.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(preview.Jpeg ? COMPRESSION_JPEG : COMPRESSION_NONE));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(preview.Jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(preview.Picture.height()));
        identity();
        uint64_t subIfd = 0;
        TIFFSetField(tif, TIFFTAG_SUBIFD, uint16_t(1), &subIfd);
        ok = ok && TIFFWriteRawStrip(tif, 0, data.data(), data.size()) >= 0 && TIFFWriteDirectory(tif);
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
    if (preview.Picture.isNull())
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
    if (ok && preview.StatedCompression >= 0 && !preview.Jpeg) {
        // libtiff writes no compression it does not know: the first
        // directory's Compression entry (SHORT, count 1, value 1, little
        // endian) is changed in place.
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return false;
        QByteArray bytes = file.readAll();
        const QByteArray entry("\x03\x01\x03\x00\x01\x00\x00\x00\x01\x00", 10);
        const qsizetype at = bytes.indexOf(entry);
        if (at < 0)
            return false;
        bytes[at + 8] = char(preview.StatedCompression & 0xFF);
        bytes[at + 9] = char(preview.StatedCompression >> 8);
        file.seek(0);
        ok = file.write(bytes) == bytes.size();
    }
    return ok;
}

inline bool WriteMinimalDng(const QString& path, const QImage& sensor, const QImage& preview, int orientation,
                            int previewQuality = 95)
{
    DngPreview layout;
    layout.Picture = preview;
    layout.Quality = previewQuality;
    return WriteDng(path, sensor, layout, orientation);
}

}  // namespace imagesaver::picture
