#pragma once
// Small picture files made on the fly for the reader tests.
#include "picture/picture_reading.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <ostream>

namespace imagesaver::picture {

inline void PrintTo(TPictureFailureKind kind, std::ostream* out)
{
    *out << FailureKindName(kind);
}

// The picture in `path` as the show reads it; a null picture, and the test
// failed with the reason, when it cannot be read.
inline QImage ReadPicture(const QString& path, const QColor& background, QSize fit = QSize(), QSize* full = nullptr,
                          const std::atomic<bool>* cancelled = nullptr)
{
    const TReadResult read = ReadPictureFile({path, background, fit, cancelled});
    if (!read) {
        ADD_FAILURE() << read.Failure().Text().toStdString();
        return QImage();
    }
    if (full)
        *full = read->FullSize;
    return read->Picture;
}

// Why `path` cannot be read; nothing when it reads.
inline std::optional<TPictureFailure> ReadFailure(const QString& path, const QColor& background, QSize fit = QSize(),
                                                  const std::atomic<bool>* cancelled = nullptr)
{
    const TReadResult read = ReadPictureFile({path, background, fit, cancelled});
    if (read)
        return std::nullopt;
    EXPECT_FALSE(read.Failure().Reason.isEmpty()) << path.toStdString();
    return read.Failure();
}

// The colour translucent pixels are laid over: one no test picture holds.
inline const QColor kFill(10, 200, 30);

// Every channel varying, and alpha too when asked for.
inline QImage Gradient(int w, int h, bool alpha = true)
{
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 7 & 255, y * 11 & 255, (x * y) & 255, alpha ? (x + y) * 9 & 255 : 255));
    return image;
}

// A fresh folder per test to write files into.
class PictureTestFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString Save(const QString& name, const QImage& image, const char* format, int quality = -1)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format, quality));
        return path;
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // The bytes of a file the test made.
    static QByteArray Contents(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // The picture in `path` as the show reads it, which is always RGB888.
    static QImage Read(const QString& path, QSize fit = QSize(), QSize* full = nullptr,
                       const std::atomic<bool>* cancelled = nullptr)
    {
        const QImage picture = ReadPicture(path, kFill, fit, full, cancelled);
        EXPECT_EQ(picture.format(), QImage::Format_RGB888);
        return picture;
    }

    // The content of a file a reader is to refuse, what it is called in the
    // test's log, and the cancellation flag its read is given.
    struct BadFile {
        const char* name;
        QByteArray content;
        const std::atomic<bool>* cancel = nullptr;
    };

    // Reads `content`, written as the file `name`, fitted within 40 x 40.
    // True when the read fails with a reason.
    bool ReadFails(const QString& name, const QByteArray& content, const std::atomic<bool>* cancelled = nullptr)
    {
        return ReadFailure(Write(name, content), kFill, QSize(40, 40), cancelled).has_value();
    }
};

}  // namespace imagesaver::picture
