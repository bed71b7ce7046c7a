// Rows that arrive in pieces, out of order and from several threads, reach
// the sink whole and in order, and only the rows in flight are held; bands
// of rows that arrive as tiles come out as the same rows whole would.
#include "picture/picture_colour.h"
#include "picture/picture_resample.h"
#include "picture/picture_row_assembly.h"
#include "picture/picture_row_sink.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace imagesaver::picture {

namespace {

QImage Numbered(QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 5 % 256, y * 3 % 256, (x * y) % 256));
    return image;
}

// Delivers `picture` in groups of `group` x `group` pixels, row by row
// within each group, groups in a shuffled order within each band of groups
// (as a decoder's threads finish them), taken from one list by `threads`
// threads as a decoder's thread pool hands out work.
void DeliverInGroups(const QImage& picture, int group, PictureRowAssembly& assembly, int threads)
{
    struct Group {
        int x, y;
    };
    std::vector<Group> groups;
    std::minstd_rand random(5);
    for (int y = 0; y < picture.height(); y += group) {
        const std::size_t first = groups.size();
        for (int x = 0; x < picture.width(); x += group)
            groups.push_back({x, y});
        std::shuffle(groups.begin() + std::ptrdiff_t(first), groups.end(), random);
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < groups.size(); i = next++) {
            const Group g = groups[i];
            const int w = std::min(group, picture.width() - g.x);
            for (int y = g.y; y < std::min(g.y + group, picture.height()); ++y)
                assembly.Put(g.x, y, w, picture.constScanLine(y) + g.x * 3);
        }
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t)
        others.emplace_back(work);
    work();
    for (std::thread& t : others)
        t.join();
}

}  // namespace

TEST(PictureRowAssembly, GroupsInAnyOrderMakeThePictureHoldingOnlyRowsInFlight)
{
    const QSize size(200, 150);
    const QImage picture = Numbered(size);
    for (const QSize target : {size, QSize(90, 67)}) {
        for (const int threads : {1, 3}) {
            PictureRowSink sink(size, target);
            ASSERT_TRUE(sink.Ready());
            PictureRowAssembly assembly(size, sink);
            DeliverInGroups(picture, 16, assembly, threads);
            assembly.Finish();
            EXPECT_EQ(sink.RowsCommitted(), size.height());
            const QImage expected = target == size ? picture : ShrinkPicture(picture, target);
            EXPECT_EQ(sink.Take(), expected) << target.width() << " by " << threads << " threads";
            // Taken in order by one thread, one band of groups at a time.
            if (threads == 1) {
                EXPECT_LE(assembly.PeakRowsHeld(), 16);
            }
        }
    }
}

// A decoder that leaves pixels out does not hold up the rows after them:
// they are passed on when it finishes, the missing pixels black.
TEST(PictureRowAssembly, RowsLeftIncompleteArePassedOnAtTheEnd)
{
    const QSize size(8, 4);
    PictureRowSink sink(size, size);
    PictureRowAssembly assembly(size, sink);
    const QImage picture = Numbered(size);
    for (int y = 0; y < 4; ++y)
        assembly.Put(0, y, y == 1 ? 5 : 8, picture.constScanLine(y));
    EXPECT_EQ(sink.RowsCommitted(), 1);
    assembly.Finish();
    const QImage result = sink.Take();
    EXPECT_EQ(result.pixelColor(4, 1), picture.pixelColor(4, 1));
    EXPECT_EQ(result.pixelColor(6, 1), QColor(Qt::black));
    EXPECT_EQ(result.pixelColor(7, 3), picture.pixelColor(7, 3));
}

// A tiled picture goes into the sink a band of rows at a time, each band in
// vertical pieces from left to right, each piece's rows top to bottom, and
// straight into the fitted picture: the fitted picture holds the same bytes
// as the one fed whole rows, also where one output pixel spans several
// pieces or several bands, with the rows' colour conversion as bands end,
// and at the picture's own size too.
TEST(PictureRowSink, BandsInPiecesEqualWholeRows)
{
    QImage noise(QSize(301, 97), QImage::Format_RGB888);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y)
        std::generate_n(noise.scanLine(y), noise.width() * 3, [&] { return uchar(random()); });
    const QImage numbered = Numbered(noise.size());
    PictureColour displayP3;
    displayP3.Primaries = 12;
    displayP3.Transfer = 13;
    const PictureColourConverter toSrgb(displayP3);
    ASSERT_FALSE(toSrgb.IsIdentityFor8Bit());
    const struct {
        QSize target;
        std::vector<int> pieces;  // widths, repeated across
        int band;
        bool convert;
    } cases[] = {
        {QSize(200, 64), {64}, 32, false},      // pieces wider than an output pixel
        {QSize(17, 6), {5, 3, 11}, 16, false},  // an output pixel over several pieces and bands
        {QSize(40, 7), {7}, 5, true},           // output rows over several bands, converted
        {QSize(300, 96), {2, 1}, 1, true},      // bands of one row, barely shrunk
        {QSize(1, 1), {64}, 64, false},         // everything into one pixel
        {QSize(301, 97), {64}, 20, true},       // no shrinking
        {QSize(150, 48), {1, 300}, 97, false},  // one band of all rows
    };
    for (const QImage& picture : {noise, numbered})
        for (const auto& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 x %2, band %3").arg(c.target.width()).arg(c.target.height()).arg(c.band).toStdString());
            PictureRowSink whole(picture.size(), c.target);
            PictureRowSink bands(picture.size(), c.target);
            if (c.convert) {
                whole.ConvertRowsWith(toSrgb);
                bands.ConvertRowsWith(toSrgb);
            }
            for (int y = 0; y < picture.height(); ++y) {
                std::copy_n(picture.constScanLine(y), picture.width() * 3, whole.NextRow());
                whole.Commit();
            }
            for (int top = 0; top < picture.height(); top += c.band) {
                const int rows = std::min(c.band, picture.height() - top);
                ASSERT_TRUE(bands.BeginBand(rows));
                // Piece by piece, each piece's rows top to bottom, as tiles come.
                std::size_t next = 0;
                for (int x = 0; x < picture.width();) {
                    const int count = std::min(c.pieces[next++ % c.pieces.size()], picture.width() - x);
                    for (int y = 0; y < rows; ++y)
                        bands.PutPiece(y, x, count, picture.constScanLine(top + y) + x * 3);
                    x += count;
                }
                bands.EndBand();
            }
            EXPECT_EQ(bands.RowsCommitted(), picture.height());
            EXPECT_EQ(bands.Take(), whole.Take());
        }
}

}  // namespace imagesaver::picture
