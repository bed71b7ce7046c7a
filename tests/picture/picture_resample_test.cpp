// The area shrinker's vector rows (AVX2 and SSE4.1) give the very bytes of
// its plain C++ rows, whatever the number of source pixels per output pixel
// and wherever a column's read meets the end of its row.
#include "picture/picture_resample.h"

#include <QImage>

#include <gtest/gtest.h>

#include <random>

namespace imagesaver::picture {

namespace {

QImage Noise(QSize size, unsigned seed)
{
    QImage image(size, QImage::Format_RGB888);
    std::minstd_rand random(seed);
    for (int y = 0; y < size.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < size.width() * 3; ++x)
            row[x] = uchar(random() % 256);
    }
    return image;
}

QImage Shrunk(const QImage& source, QSize target, AreaShrinker::Kernel kernel)
{
    AreaShrinker shrinker(source.size(), target, kernel);
    // Rows handed over in a buffer of exactly one row, as the decoders' row
    // sink does, so a read past the row's end would be seen by the sanitizers.
    std::vector<uchar> row(std::size_t(source.width()) * 3);
    for (int y = 0; y < source.height(); ++y) {
        std::copy_n(source.constScanLine(y), row.size(), row.data());
        shrinker.PushRow(row.data());
    }
    return shrinker.Result();
}

}  // namespace

TEST(AreaShrinker, VectorRowsGiveThePlainRowsBytes)
{
    struct Case {
        QSize from, to;
    };
    const Case cases[] = {
        {{375, 25}, {324, 21}},  // two or three source pixels a column, as a 4K fit
        {{225, 15}, {162, 10}},  // two or three, as 1080p
        {{100, 9}, {33, 4}},     // four
        {{100, 9}, {19, 3}},     // more than four: plain rows only
        {{64, 4}, {64, 4}},      // one: the row as it is
        {{7, 3}, {5, 2}},        // too narrow for any 16-byte read
        {{17, 2}, {16, 1}},      // the last columns' reads reach the row's end
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        const QImage source = Noise(c.from, seed++);
        const QImage plain = Shrunk(source, c.to, AreaShrinker::Kernel::Portable);
        ASSERT_FALSE(plain.isNull());
        for (const AreaShrinker::Kernel kernel : {AreaShrinker::Kernel::Fastest, AreaShrinker::Kernel::Sse41})
            EXPECT_EQ(Shrunk(source, c.to, kernel), plain)
                << c.from.width() << "x" << c.from.height() << " to " << c.to.width() << "x" << c.to.height()
                << (kernel == AreaShrinker::Kernel::Sse41 ? " (SSE4.1)" : "");
    }
}

}  // namespace imagesaver::picture
