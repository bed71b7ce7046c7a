// Screen-filling layouts: Fill's crop geometry and its limit as a table, the
// geometry of portrait pairs as a table, and loads that show what Fill, the
// blurred background and a pair compose.
#include "picture/picture_blur.h"
#include "picture/picture_composer.h"
#include "picture/picture_layout.h"
#include "picture/picture_pairs.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace imagesaver::picture {

namespace {

const QColor kFill(10, 200, 30);

// Two colours side by side (or one above the other), with a strip of a
// third along the left edge, saved as a BMP.
QString SavePicture(const QTemporaryDir& dir, QSize size, const QColor& left, const QColor& right, int strip = 0)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(left);
    QPainter painter(&image);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), right);
    if (strip > 0)
        painter.fillRect(QRect(0, 0, strip, size.height()), Qt::blue);
    painter.end();
    const QString path = dir.filePath(QStringLiteral("%1x%2.bmp").arg(size.width()).arg(size.height()));
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}

class Layouts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QGuiApplication::instance()) {
            static int argc = 1;
            static char name[] = "picture_layout_test";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
    }
    void SetUp() override
    {
        composer.ControlSize = QSize(800, 600);
        composer.ControlColor = kFill;
        composer.ShrinkToFit = true;
    }
    QTemporaryDir dir;
    TPictureComposer composer;
};

}  // namespace

TEST(FillPlan, CropsUpToTheLimitThenFits)
{
    struct Case {
        QSize picture, control;
        int crop;
        QRect source;
        QSize size;
    };
    const Case cases[] = {
        // The control's shape: all of it, scaled to the control.
        {{3840, 2160}, {1920, 1080}, 15, {0, 0, 3840, 2160}, {1920, 1080}},
        // 3:2 on 16:9: 7.8 % off top and bottom covers the screen.
        {{6000, 4000}, {1920, 1080}, 15, {0, 312, 6000, 3375}, {1920, 1080}},
        // 4:3 on 16:9: 12.5 % each side, still within 15 %.
        {{4000, 3000}, {1920, 1080}, 15, {0, 375, 4000, 2250}, {1920, 1080}},
        // ... but not within 10 %: 10 % off each, the rest fitted.
        {{4000, 3000}, {1920, 1080}, 10, {0, 300, 4000, 2400}, {1800, 1080}},
        // Portrait on landscape: 15 % off top and bottom, fitted, bars beside.
        {{4000, 6000}, {1920, 1080}, 15, {0, 900, 4000, 4200}, {1028, 1080}},
        // A panorama: 15 % off the left and right, bars above and below.
        {{9000, 3000}, {1920, 1080}, 15, {1350, 0, 6300, 3000}, {1920, 914}},
        // Landscape on a portrait screen: cropped at the sides.
        {{1200, 1000}, {1080, 1920}, 20, {240, 0, 720, 1000}, {1080, 1500}},
        // No crop allowed: the whole picture, fitted (enlarged).
        {{400, 300}, {1920, 1080}, 0, {0, 0, 400, 300}, {1440, 1080}},
        // A small picture is enlarged to cover.
        {{320, 240}, {1920, 1080}, 15, {0, 30, 320, 180}, {1920, 1080}},
        // The limit is at most 40 %: 90 acts as 40.
        {{1000, 100}, {1000, 1000}, 90, {400, 0, 200, 100}, {1000, 500}},
        // A negative limit acts as 0.
        {{300, 200}, {600, 600}, -5, {0, 0, 300, 200}, {600, 400}},
    };
    for (const Case& c : cases) {
        const std::optional<TFillPlan> plan = PlanFill(c.picture, c.control, c.crop);
        ASSERT_TRUE(plan) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(plan->Source, c.source) << c.picture.width() << "x" << c.picture.height() << " crop " << c.crop;
        EXPECT_EQ(plan->Size, c.size) << c.picture.width() << "x" << c.picture.height() << " crop " << c.crop;
    }
    EXPECT_FALSE(PlanFill({0, 100}, {1920, 1080}, 15));
    EXPECT_FALSE(PlanFill({100, 100}, {0, 0}, 15));
    // Read large enough that even the most cropped picture keeps its detail.
    EXPECT_EQ(FillReadSize({1920, 1080}, 15), QSize(2743, 1543));
    EXPECT_EQ(FillReadSize({1920, 1080}, 0), QSize(1920, 1080));
}

TEST(PairPlan, EachFittedIntoItsHalfTheGapBetweenThemCentred)
{
    struct Case {
        QSize left, right, control;
        bool enlarge;
        QRect leftAt, rightAt;
    };
    const Case cases[] = {
        // 3:4 photos on 16:9: the full height, 40 pixels apart, centred.
        {{3000, 4000}, {3000, 4000}, {1920, 1080}, false, {130, 0, 810, 1080}, {980, 0, 810, 1080}},
        // ... at 4K, 80 pixels apart.
        {{3000, 4000}, {3000, 4000}, {3840, 2160}, false, {260, 0, 1620, 2160}, {1960, 0, 1620, 2160}},
        // Two shapes: each keeps its own, the pair is centred as a whole.
        {{3000, 4000}, {1080, 1920}, {1920, 1080}, false, {231, 0, 810, 1080}, {1081, 0, 607, 1080}},
        // A 5:4 screen: the halves are narrower than the photos' shape, so
        // each fills its half's width, centred vertically.
        {{3000, 4000}, {3000, 4000}, {1280, 1024}, false, {0, 94, 627, 836}, {653, 94, 627, 836}},
        // Small photos keep their size unless enlarging is asked for.
        {{300, 400}, {300, 400}, {1920, 1080}, false, {640, 340, 300, 400}, {980, 340, 300, 400}},
        {{300, 400}, {300, 400}, {1920, 1080}, true, {130, 0, 810, 1080}, {980, 0, 810, 1080}},
    };
    for (const Case& c : cases) {
        const std::optional<TPairPlan> plan = PlanPair(c.left, c.right, c.control, c.enlarge);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->Left, c.leftAt) << c.control.width() << " " << c.right.width() << " " << c.enlarge;
        EXPECT_EQ(plan->Right, c.rightAt) << c.control.width() << " " << c.right.width() << " " << c.enlarge;
    }
    EXPECT_FALSE(PlanPair({0, 100}, {300, 400}, {1920, 1080}, false));
    EXPECT_FALSE(PlanPair({300, 400}, {300, 400}, {}, false));
    // Only portraits pair, and only on a landscape screen.
    EXPECT_TRUE(IsPortrait({3, 4}));
    EXPECT_FALSE(IsPortrait({4, 4}));
    EXPECT_FALSE(IsPortrait({}));
    EXPECT_TRUE(ScreenTakesPairs({1920, 1080}));
    EXPECT_FALSE(ScreenTakesPairs({1080, 1920}));
    EXPECT_FALSE(ScreenTakesPairs({1000, 1000}));
}

TEST(LayoutNames, OptionNamesAndStoredNumbers)
{
    EXPECT_EQ(LayoutFromName(QStringLiteral("Fill")), TPictureLayout::Fill);
    EXPECT_EQ(LayoutFromName(QStringLiteral("blur")), TPictureLayout::Blur);
    EXPECT_EQ(LayoutFromName(QStringLiteral("fit")), TPictureLayout::Fit);
    EXPECT_EQ(LayoutFromName(QStringLiteral("PAIRS")), TPictureLayout::Pairs);
    EXPECT_EQ(LayoutFromNumber(3), TPictureLayout::Pairs);
    EXPECT_FALSE(LayoutFromName(QStringLiteral("stretch")));
    EXPECT_EQ(LayoutFromNumber(1), TPictureLayout::Fill);
    // A number from a garbled file is Fit.
    for (int unknown : {-1, 99, 1 << 30})
        EXPECT_EQ(LayoutFromNumber(unknown), TPictureLayout::Fit) << unknown;
}

TEST_F(Layouts, FillCoversTheControlWhenTheLimitAllows)
{
    // 16:9 on 4:3 with a blue strip at the left edge: 12.5 % off each side
    // cuts the strip away and covers the control.
    composer.Layout = TPictureLayout::Fill;
    const QString path = SavePicture(dir, {320, 180}, Qt::red, Qt::red, 10);
    ASSERT_TRUE(composer.LoadPictureFile(path));
    ASSERT_EQ(composer.Picture.size(), QSize(800, 600));
    for (QPoint p : {QPoint(0, 0), QPoint(799, 599), QPoint(400, 300)})
        EXPECT_EQ(composer.Picture.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();

    // At most 5 %: 16 pixels off each side (the strip still goes), fitted
    // with bars of the control's colour above and below.
    composer.FillCropPercent = 5;
    composer.PreviousPictureSize.reset();  // a first picture: nothing to pad to
    ASSERT_TRUE(composer.LoadPictureFile(path));
    ASSERT_EQ(composer.Picture.size(), QSize(800, 500));
    EXPECT_EQ(composer.Picture.pixelColor(0, 250), QColor(Qt::red));
}

TEST_F(Layouts, BlurredBackgroundTakesThePlaceOfTheBackgroundColour)
{
    // A portrait picture, red on the left and blue on the right, on a
    // landscape control: fitted in the middle, and beside it a darkened,
    // blurred copy of itself, reddish on the left and bluish on the right.
    composer.Layout = TPictureLayout::Blur;
    composer.EnlargeToFit = true;
    ASSERT_TRUE(composer.LoadPictureFile(SavePicture(dir, {300, 600}, Qt::red, Qt::blue)));
    const QImage& shown = composer.Picture;
    ASSERT_EQ(shown.size(), QSize(800, 600));
    EXPECT_EQ(shown.pixelColor(300, 300), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(499, 300), QColor(Qt::blue));
    const QColor left = shown.pixelColor(5, 300), right = shown.pixelColor(795, 300);
    EXPECT_NE(left, kFill);
    EXPECT_GT(left.red(), 60);
    EXPECT_LT(left.red(), 200);  // darkened
    EXPECT_LT(left.blue(), 40);
    EXPECT_GT(right.blue(), 60);
    EXPECT_LT(right.blue(), 200);
    EXPECT_LT(right.red(), 40);
    // The blur blends the two halves where they meet: no hard edge at the
    // middle of the backdrop (seen above the picture of a wide one).
    ASSERT_TRUE(composer.LoadPictureFile(SavePicture(dir, {800, 300}, Qt::red, Qt::blue)));
    const QColor middle = composer.Picture.pixelColor(400, 5);
    EXPECT_GT(middle.red(), 20);
    EXPECT_GT(middle.blue(), 20);
}

TEST_F(Layouts, APictureThatCoversTheControlNeedsNoBackdrop)
{
    composer.Layout = TPictureLayout::Blur;
    ASSERT_TRUE(composer.LoadPictureFile(SavePicture(dir, {1600, 1200}, Qt::red, Qt::red)));
    ASSERT_EQ(composer.Picture.size(), QSize(800, 600));
    EXPECT_EQ(composer.Picture.pixelColor(0, 0), QColor(Qt::red));
    // Degenerate sizes make no backdrop rather than a crash.
    EXPECT_TRUE(BlurredBackdrop(QImage(), {800, 600}).isNull());
    EXPECT_TRUE(BlurredBackdrop(QImage(1, 1, QImage::Format_RGB888), {0, 0}).isNull());
    EXPECT_EQ(BlurredBackdrop(QImage(1, 5000, QImage::Format_RGB888), {3, 2}).size(), QSize(3, 2));
}

// Two portraits side by side, each with its caption in its own half; the
// gap and the sides in the background colour. A partner that cannot be read
// leaves the picture as it was, for the show to lay its photo out alone.
TEST_F(Layouts, APairShowsBothPortraitsEachWithItsCaption)
{
    composer.Layout = TPictureLayout::Pairs;
    composer.CaptionText = QStringLiteral("LLLL");
    composer.PartnerCaptionText = QStringLiteral("RRRR");
    composer.CaptionPosition = 3;
    composer.CaptionColor = Qt::white;
    composer.CaptionFont.setPixelSize(40);
    composer.KeepCaptionless = true;
    const QString left = SavePicture(dir, {300, 600}, Qt::red, Qt::red);
    const QString right = dir.filePath(QStringLiteral("blue.bmp"));
    QImage blue(300, 600, QImage::Format_RGB888);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(right, "BMP"));
    ASSERT_TRUE(composer.LoadPicturePair(left, right));
    const QImage& shown = composer.Picture;
    ASSERT_EQ(shown.size(), QSize(800, 600));
    EXPECT_EQ(composer.PartnerFile, right);
    // 300 + 16 + 300 pixels, centred: from 92 to 708.
    EXPECT_EQ(shown.pixelColor(93, 100), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(391, 100), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(400, 100), kFill);
    EXPECT_EQ(shown.pixelColor(408, 100), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(707, 100), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(50, 100), kFill);
    EXPECT_EQ(shown.pixelColor(750, 100), kFill);
    // Each caption at the foot, over its own photo.
    const auto whiteIn = [](const QImage& image, int from, int to) {
        int white = 0;
        for (int y = 500; y < 600; ++y)
            for (int x = from; x < to; ++x)
                white += image.pixelColor(x, y) == QColor(Qt::white);
        return white;
    };
    EXPECT_GT(whiteIn(shown, 92, 392), 50);
    EXPECT_GT(whiteIn(shown, 408, 708), 50);
    EXPECT_EQ(whiteIn(shown, 0, 92) + whiteIn(shown, 708, 800), 0);
    ASSERT_TRUE(composer.CaptionlessPicture);
    EXPECT_EQ(whiteIn(*composer.CaptionlessPicture, 0, 800), 0);

    const qint64 before = shown.cacheKey();
    EXPECT_FALSE(composer.LoadPicturePair(left, dir.filePath(QStringLiteral("missing.bmp"))));
    EXPECT_EQ(composer.Picture.cacheKey(), before);
    // A single photo clears the partner.
    ASSERT_TRUE(composer.LoadPictureFile(left));
    EXPECT_TRUE(composer.PartnerFile.isEmpty());
    // A file whose size cannot be read has no orientation.
    QFile garbled(dir.filePath(QStringLiteral("garbled.jpg")));
    ASSERT_TRUE(garbled.open(QIODevice::WriteOnly));
    garbled.write("\xff\xd8\xff\xe0 not a picture");
    garbled.close();
    EXPECT_FALSE(ReadUprightSize(garbled.fileName()));
}

}  // namespace imagesaver::picture
