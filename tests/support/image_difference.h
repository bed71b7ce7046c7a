#pragma once
// Comparing a picture with a reference where the two may differ in rounding
// only (another decoder's chroma upsampling, another scaler's filter): how far
// apart they are, sample by sample, in 8-bit levels. Where the rules are
// exact, tests compare pictures with == instead.
#include <QImage>
#include <QPoint>

#include <climits>
#include <cstdlib>
#include <limits>

struct ImageDifference {
    double Mean = 0;  // over every red, green and blue sample
    int Largest = 0;  // the largest difference of one sample
    QPoint Where;     // a pixel where the largest difference is
};

// `a` against `b`, both read as RGB888. Pictures of different sizes, or null
// ones, are as far apart as can be.
inline ImageDifference CompareImages(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return {std::numeric_limits<double>::infinity(), INT_MAX, QPoint()};
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    ImageDifference difference;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) {
            const int d = std::abs(int(p[i]) - int(q[i]));
            sum += d;
            if (d > difference.Largest) {
                difference.Largest = d;
                difference.Where = QPoint(i / 3, row);
            }
        }
    }
    difference.Mean = sum / (double(x.width()) * x.height() * 3);
    return difference;
}
