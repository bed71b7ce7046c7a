#include "picture/picture_tiff.h"

#include "picture/picture_colour.h"
#include "picture/picture_exif.h"
#include "picture/picture_file_decode.h"
#include "picture/picture_flatten.h"
#include "picture/picture_pixel_limit.h"
#include "picture/picture_decode_failure.h"
#include "picture/picture_row_sink.h"
#include "platform/debug_log.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <tiffio.h>

namespace imagesaver::picture {

namespace {

// Rows read per band in the scanline layouts.
constexpr int kScanlineBandRows = 16;

// libtiff's messages for one file: the last error becomes the reason the
// read failed; everything goes to the debug log, nothing to stderr.
struct TiffMessages {
    QString lastError;
};

QString Format(const char* module, const char* fmt, va_list ap)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    const QString message = QString::fromLocal8Bit(text);
    return module && *module ? QString::fromLocal8Bit(module) + QStringLiteral(": ") + message : message;
}

int OnTiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* messages = static_cast<TiffMessages*>(user);
    messages->lastError = Format(module, fmt, ap);
    platform::DebugLog("picture", QStringLiteral("libtiff error: %1").arg(messages->lastError));
    return 1;  // handled: libtiff's process-wide handlers stay quiet
}

int OnTiffWarning(TIFF*, void*, const char* module, const char* fmt, va_list ap)
{
    platform::DebugLog("picture", QStringLiteral("libtiff warning: %1").arg(Format(module, fmt, ap)));
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct RgbaImageEnd {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

class TiffDecode : PictureFileDecode {
public:
    TiffDecode(const QString& path, const QColor& color, const std::atomic<bool>* cancelled)
        : PictureFileDecode(path, cancelled), color_(color)
    {
    }

    QImage Run(QSize fitWithin, QSize* fullSize)
    {
        std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
        if (!options)
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffError, &messages_);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, &messages_);
        // "m": read rather than map the file, so its pages never count
        // towards the memory a read holds.
        // Opened here, so that a file that cannot be opened is told from one
        // libtiff cannot read.
        const QByteArray name = QFile::encodeName(path_);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            Fail(TPictureFailureKind::CannotOpen, QStringLiteral("cannot open: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        tif_.reset(TIFFFdOpenExt(fd, name.constData(), "rm", options.get()));
        if (!tif_) {
            ::close(fd);  // libtiff closes it only with the TIFF it opened
            Fail(TPictureFailureKind::Damaged, QStringLiteral("not a readable TIFF file"));
        }

        uint32_t width = 0, height = 0;
        if (!TIFFGetField(tif_.get(), TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(tif_.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
            Fail(TPictureFailureKind::Damaged, QStringLiteral("no picture size"));
        if (const auto tooLarge = PixelLimitFailure(width, height))
            Fail(TPictureFailureKind::TooLarge, *tooLarge);
        uint16_t orientation = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_ORIENTATION, &orientation);
        PictureColour colour;
        uint32_t iccSize = 0;
        const void* icc = nullptr;
        if (TIFFGetField(tif_.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0)
            colour.Icc = QByteArray(static_cast<const char*>(icc), qsizetype(iccSize));
        colour_.emplace(colour);

        const QSize stored{int(width), int(height)};
        const QSize full = OrientedSize(stored, orientation);
        QSize target;
        if (const std::optional<QSize> fitted = ReducedReadSize(full, fitWithin))
            target = OrientedSize(*fitted, orientation);
        PictureRowSink sink(stored, target);
        if (!sink.Ready())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory for %1 x %2").arg(width).arg(height));
        sink.ConvertRowsWith(*colour_);
        sink_ = &sink;

        if (IsPlainLayout())
            ReadPlainLayout(stored);
        else
            ReadRgbaBands(stored);
        CheckCancelled();
        if (sink.RowsCommitted() != stored.height())
            Fail(TPictureFailureKind::Damaged, QStringLiteral("the file ends early"));

        // Colours were converted row by row at the fitted size (translucent
        // pixels laid over `color` before, which black and white backgrounds
        // come through unchanged); turned last, on the smaller picture.
        QImage picture = sink.Take();
        QImage upright = ApplyExifOrientation(picture, orientation);
        if (upright.isNull())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
        if (fullSize)
            *fullSize = full;
        return upright;
    }

private:
    [[noreturn]] void FailFromLibtiff(const QString& fallback) const
    {
        Fail(TPictureFailureKind::Damaged, messages_.lastError.isEmpty() ? fallback : messages_.lastError);
    }

    uint16_t Field16(ttag_t tag) const
    {
        uint16_t value = 0;
        TIFFGetFieldDefaulted(tif_.get(), tag, &value);
        return value;
    }

    // Passes `band` (its first `rows` rows) on to the sink, flattened.
    void Deliver(const QImage& band, int rows)
    {
        QImage source(band.constBits(), band.width(), rows, band.bytesPerLine(), band.format());
        if (band.colorCount() > 0)
            source.setColorTable(band.colorTable());
        if (rgb_.width() != band.width() || rgb_.height() < rows) {
            rgb_ = QImage(band.width(), band.height(), QImage::Format_RGB888);
            if (rgb_.isNull())
                Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
        }
        QImage rgb(rgb_.bits(), rgb_.width(), rows, rgb_.bytesPerLine(), QImage::Format_RGB888);
        FlattenBand(source, color_, rgb);
        const std::size_t rowBytes = std::size_t(band.width()) * 3;
        for (int r = 0; r < rows; ++r) {
            std::memcpy(sink_->NextRow(), rgb.constScanLine(r), rowBytes);
            sink_->Commit();
        }
    }

    // Eight bits per sample, pixels interleaved: grayscale, palette and RGB
    // with or without alpha, by far the most common layouts. They are read
    // as stored, a few scanlines or a row of tiles at a time, and given the
    // pixels Qt's reader gives. Every other layout goes through libtiff's
    // RGBA conversion, as in Qt's reader.
    bool IsPlainLayout() const
    {
        const uint16_t photometric = Field16(TIFFTAG_PHOTOMETRIC);
        const uint16_t samples = Field16(TIFFTAG_SAMPLESPERPIXEL);
        if (Field16(TIFFTAG_BITSPERSAMPLE) != 8)
            return false;
        if (IsProfiledInk())
            return true;
        if (samples == 1)
            return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE ||
                   photometric == PHOTOMETRIC_PALETTE;
        return photometric == PHOTOMETRIC_RGB && samples >= 3 &&
               Field16(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG;
    }

    // CMYK with a profile to convert it by (without one, libtiff's own
    // conversion is what viewers show).
    bool IsProfiledInk() const
    {
        return colour_ && colour_->ConvertsInk() && Field16(TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_SEPARATED &&
               Field16(TIFFTAG_INKSET) == INKSET_CMYK && Field16(TIFFTAG_SAMPLESPERPIXEL) == 4 &&
               Field16(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG;
    }

    // The 8-bit picture format a band of the plain layout is built in, with
    // its colour table, as Qt's reader builds the whole picture.
    QImage NewPlainBand(int width, int rows) const
    {
        const uint16_t photometric = Field16(TIFFTAG_PHOTOMETRIC);
        QImage::Format format = QImage::Format_Indexed8;
        if (IsProfiledInk())
            format = QImage::Format_RGBX8888;
        else if (photometric == PHOTOMETRIC_MINISBLACK)
            format = QImage::Format_Grayscale8;
        else if (photometric == PHOTOMETRIC_RGB)
            format = alpha_ == Alpha::None ? QImage::Format_RGBX8888
                     : alpha_ == Alpha::Straight ? QImage::Format_RGBA8888
                                                 : QImage::Format_RGBA8888_Premultiplied;
        QImage band(width, rows, format);
        if (band.isNull())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory"));
        if (photometric == PHOTOMETRIC_MINISWHITE) {
            QList<QRgb> table(256);
            for (int i = 0; i < 256; ++i)
                table[i] = qRgb(255 - i, 255 - i, 255 - i);
            band.setColorTable(table);
        } else if (photometric == PHOTOMETRIC_PALETTE) {
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(tif_.get(), TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
                FailFromLibtiff(QStringLiteral("no colour map"));
            // Sixteen bits per channel, scaled as Qt's reader scales them.
            QList<QRgb> table(256);
            for (int i = 0; i < 256; ++i)
                table[i] = qRgb(red[i] / 257, green[i] / 257, blue[i] / 257);
            band.setColorTable(table);
        }
        return band;
    }

    // One stored row of `samples` bytes per pixel into a band row.
    void ConvertPlainRow(const uint8_t* in, uchar* out, int width, int samples)
    {
        if (ink_) {
            inkRgb_.resize(std::size_t(width) * 3);
            colour_->ConvertInkRow(in, inkRgb_.data(), width, false);
            for (int x = 0; x < width; ++x, out += 4) {
                std::memcpy(out, &inkRgb_[std::size_t(x) * 3], 3);
                out[3] = 255;
            }
            return;
        }
        if (samples == 1) {
            std::memcpy(out, in, std::size_t(width));
            return;
        }
        for (int x = 0; x < width; ++x, in += samples, out += 4) {
            const uint8_t a = alpha_ == Alpha::None ? 255 : in[3];
            if (alpha_ == Alpha::Unassociated) {
                // libtiff's own premultiplication, which Qt's reader shows.
                for (int c = 0; c < 3; ++c)
                    out[c] = uint8_t((in[c] * a + 127) / 255);
            } else {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
            out[3] = a;
        }
    }

    void ReadPlainLayout(QSize size)
    {
        TIFF* tif = tif_.get();
        const int samples = Field16(TIFFTAG_SAMPLESPERPIXEL);
        ink_ = IsProfiledInk();
        alpha_ = ink_ ? Alpha::None : AlphaOf(samples);
        const bool tiled = TIFFIsTiled(tif);
        uint32_t tileWidth = 0, tileLength = 0;
        if (tiled && (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) ||
                      !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) || tileWidth == 0 || tileLength == 0))
            FailFromLibtiff(QStringLiteral("no tile size"));
        const int bandRows = tiled ? int(std::min<uint32_t>(tileLength, uint32_t(size.height())))
                                   : std::min(kScanlineBandRows, size.height());
        const std::size_t rowBytes = std::size_t(size.width()) * samples;
        const tmsize_t unitBytes = tiled ? TIFFTileSize(tif) : TIFFScanlineSize(tif);
        const tmsize_t expectedUnit =
            tiled ? tmsize_t(tileWidth) * tileLength * samples : tmsize_t(rowBytes);
        if (unitBytes != expectedUnit)
            FailFromLibtiff(QStringLiteral("unexpected strip or tile size"));
        QImage band = NewPlainBand(size.width(), bandRows);
        std::vector<uint8_t> stored, unit;
        stored.resize(rowBytes * std::size_t(tiled ? bandRows : 1));
        if (tiled)
            unit.resize(std::size_t(unitBytes));

        for (int y = 0; y < size.height(); y += bandRows) {
            CheckCancelled();
            const int rows = std::min(bandRows, size.height() - y);
            if (tiled) {
                // A row of tiles, each cut at the picture's right edge.
                for (uint32_t x = 0; x < uint32_t(size.width()); x += tileWidth) {
                    if (TIFFReadTile(tif, unit.data(), x, uint32_t(y), 0, 0) < 0)
                        FailFromLibtiff(QStringLiteral("the file ends early"));
                    const std::size_t bytes = std::size_t(std::min(tileWidth, uint32_t(size.width()) - x)) * samples;
                    for (int r = 0; r < rows; ++r)
                        std::memcpy(stored.data() + rowBytes * r + std::size_t(x) * samples,
                                    unit.data() + std::size_t(tileWidth) * samples * r, bytes);
                }
                for (int r = 0; r < rows; ++r)
                    ConvertPlainRow(stored.data() + rowBytes * r, band.scanLine(r), size.width(), samples);
            } else {
                for (int r = 0; r < rows; ++r) {
                    if (TIFFReadScanline(tif, stored.data(), uint32_t(y + r), 0) < 0)
                        FailFromLibtiff(QStringLiteral("the file ends early"));
                    ConvertPlainRow(stored.data(), band.scanLine(r), size.width(), samples);
                }
            }
            Deliver(band, rows);
        }
    }

    // The layouts libtiff converts to RGBA, a strip or a row of tiles at a
    // time, as stored (the orientation is applied afterwards).
    void ReadRgbaBands(QSize size)
    {
        TIFF* tif = tif_.get();
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tif, message))
            Fail(TPictureFailureKind::Damaged, QString::fromLocal8Bit(message));
        TIFFRGBAImage image{};
        if (!TIFFRGBAImageBegin(&image, tif, 1, message))
            Fail(TPictureFailureKind::Damaged, QString::fromLocal8Bit(message));
        std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&image);
        image.req_orientation = image.orientation;

        uint32_t bandRows = 0;
        if (TIFFIsTiled(tif))
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows);
        else
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows);
        bandRows = std::clamp<uint32_t>(bandRows, 1, uint32_t(size.height()));

        QImage band(size.width(), int(bandRows), AlphaFormat());
        if (band.isNull())
            Fail(TPictureFailureKind::OutOfMemory, QStringLiteral("out of memory for a band of %1 x %2").arg(size.width()).arg(bandRows));
        for (int y = 0; y < size.height(); y += band.height()) {
            CheckCancelled();
            const int rows = std::min(band.height(), size.height() - y);
            image.row_offset = y;
            image.col_offset = 0;
            if (!TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(band.bits()), uint32_t(size.width()),
                                  uint32_t(rows)))
                FailFromLibtiff(QStringLiteral("the file ends early"));
            Deliver(band, rows);
        }
    }

    // How the fourth sample counts, as libtiff and Qt's reader take it:
    // none below four samples; an undeclared or unspecified extra sample is
    // alpha taken as is, associated alpha is premultiplied already, and
    // unassociated alpha is premultiplied by libtiff.
    enum class Alpha { None, Straight, Associated, Unassociated };
    Alpha AlphaOf(int samples) const
    {
        if (samples < 4)
            return Alpha::None;
        uint16_t count = 0;
        uint16_t* extra = nullptr;
        if (!TIFFGetField(tif_.get(), TIFFTAG_EXTRASAMPLES, &count, &extra) || !count || !extra ||
            extra[0] == EXTRASAMPLE_UNSPECIFIED)
            return Alpha::Straight;
        return extra[0] == EXTRASAMPLE_ASSOCALPHA ? Alpha::Associated : Alpha::Unassociated;
    }

    // libtiff's RGBA pixels (R, G, B, A bytes, premultiplied unless the
    // alpha is straight) as Qt's reader labels them.
    QImage::Format AlphaFormat() const
    {
        switch (AlphaOf(Field16(TIFFTAG_SAMPLESPERPIXEL))) {
        case Alpha::None:
            return QImage::Format_RGBX8888;
        case Alpha::Straight:
            return QImage::Format_RGBA8888;
        default:
            return QImage::Format_RGBA8888_Premultiplied;
        }
    }

    QColor color_;
    TiffMessages messages_;
    TiffHandle tif_;
    PictureRowSink* sink_ = nullptr;
    QImage rgb_;
    Alpha alpha_ = Alpha::None;
    std::optional<PictureColourConverter> colour_;
    bool ink_ = false;
    std::vector<uchar> inkRgb_;
};

}  // namespace

QImage DecodeTiffFile(const QString& path, const QColor& color, QSize fitWithin, QSize* fullSize,
                      const std::atomic<bool>* cancelled)
{
    return TiffDecode(path, color, cancelled).Run(fitWithin, fullSize);
}

TReadResult DecodeTiffPicture(const TDecodeRequest& request)
{
    return GuardedDecode(request, [&] {
        TDecodedPicture read;
        read.Picture = DecodeTiffFile(request.Path, request.Background, request.FitWithin, &read.FullSize, request.Cancelled);
        return read;
    });
}

}  // namespace imagesaver::picture
