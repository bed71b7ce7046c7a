#pragma once
// Pictures made at test time with Debian's command-line encoders and
// decoders (heif-enc, avifenc, cjxl and their decoders), which
// scripts/setup-debian.sh installs; a test whose tool is missing is skipped.
#include <QImage>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "../support/forked_tool.h"

namespace imagesaver::picture {

#define SKIP_WITHOUT_TOOL(name)                                                         \
    do {                                                                                \
        if (QStandardPaths::findExecutable(QStringLiteral(name)).isEmpty())             \
            GTEST_SKIP() << name << " is not installed (scripts/setup-debian.sh)";      \
    } while (0)

// Runs a tool to its end; false (with its output in the test's log) when it
// fails.
inline bool RunTool(const QString& program, const QStringList& arguments)
{
    QByteArray output;
    if (test_support::RunForkedTool(program, arguments, &output) != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                      << output.toStdString();
        return false;
    }
    return true;
}

// A smooth picture with every channel varying and no two corners alike, as
// lossy encoders keep it well.
inline QImage SmoothPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor(20 + x * 200 / w, 30 + y * 190 / h, 220 - (x + y) * 180 / (w + h)));
    return image;
}

// SmoothPicture with alpha rising from transparent at the left to opaque at
// the right.
inline QImage TranslucentPicture(int w, int h)
{
    QImage image = SmoothPicture(w, h).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QColor c = image.pixelColor(x, y);
            c.setAlpha(x * 255 / (w - 1));
            image.setPixelColor(x, y, c);
        }
    return image;
}

// A 256 x 16 picture of a ramp over four 8-bit levels from 100 (the
// channel `channel`): cut to 8 bits it would show four flat bands; dithered,
// the mean of every 16 columns follows the ramp and rises with each step of
// the source's finer levels.
inline void ExpectRampWithoutBands(const QImage& picture, int channel)
{
    ASSERT_EQ(picture.size(), QSize(256, 16));
    double previous = 0;
    for (int block = 0; block < 16; ++block) {
        double sum = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = block * 16; x < block * 16 + 16; ++x)
                sum += picture.constScanLine(y)[x * 3 + channel];
        const double mean = sum / 256;
        EXPECT_NEAR(mean, 100 + 4.0 * (block * 16 + 7.5) / 255, 0.35) << "block " << block;
        if (block > 0) {
            EXPECT_GT(mean, previous) << "block " << block;
        }
        previous = mean;
    }
}

}  // namespace imagesaver::picture
