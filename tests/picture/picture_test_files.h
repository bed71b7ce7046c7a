#pragma once
// Small picture files made on the fly for the reader tests.
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
};
