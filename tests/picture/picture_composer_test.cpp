// Composition on load through a fake control: fitting, background, caption,
// padding to the previous picture, failures. No widget is made; captions need
// fonts, so the tests that load make a QGuiApplication first.
#include "picture/picture_caption.h"
#include "picture/picture_composer.h"
#include "picture/picture_fitting.h"
#include "picture/picture_padding.h"
#include "platform/random.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace imagesaver::picture {

namespace {

// Control colour set by FakeControl; the padding tests read it back in the spare area around a
// padded picture.
const QColor kFill(10, 200, 30);

// Derives from TPictureComposer so the tests can set its fields directly and reach its protected
// ComposeBackground and FitPictureToControl.
class FakeControl : public TPictureComposer {
public:
    FakeControl()
    {
        // An 800 x 600 control is the base for the fitting cases; individual tests override
        // ControlSize before loading.
        ControlSize = QSize(800, 600);
        ControlColor = kFill;
    }

    using TPictureComposer::ComposeBackground;
    using TPictureComposer::FitPictureToControl;
};

QImage Solid(int w, int h, const QColor& c)
{
    // Uses RGB888 because the composer's results are compared in that format, and BMP saves it
    // losslessly, so RedArea finds exact colours.
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(c);
    return image;
}

class Composer : public ::testing::Test {
protected:
    static inline QGuiApplication* app = nullptr;
    // Runs once per suite and creates a QGuiApplication only if none exists, because drawing
    // captions needs fonts.
    static void SetUpTestSuite()
    {
        if (!QGuiApplication::instance()) {
            // argc and argv are static because QGuiApplication keeps referring to them for its
            // whole lifetime.
            static int argc = 1;
            static char name[] = "picture_composer_test";
            static char* argv[] = {name, nullptr};
            app = new QGuiApplication(argc, argv);
        }
    }
    static void TearDownTestSuite()
    {
        // Deletes only the application this suite created; if one already existed, app stays null.
        delete app;
        app = nullptr;
    }

    QTemporaryDir dir;
    FakeControl control;

    // Names the file after its size, so a later call with the same size but another colour
    // overwrites it.
    QString Bmp(int w, int h, const QColor& c = Qt::red)
    {
        const QString path = dir.filePath(QStringLiteral("%1x%2.bmp").arg(w).arg(h));
        EXPECT_TRUE(Solid(w, h, c).save(path, "BMP"));
        return path;
    }
    QString Jpeg(int w, int h, const QString& name = QStringLiteral("photo.jpg"))
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(Solid(w, h, Qt::red).save(path, "JPG", 80));
        return path;
    }
    // Where the red picture sits on the composed picture.
    static QRect RedArea(const QImage& image)
    {
        // Builds the bounding box of all strongly red pixels, not their exact shape; with no red
        // pixel it stays an empty QRect.
        QRect area;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // These thresholds exclude kFill (green 200), yellow and blue, so only the loaded
                // red picture counts.
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    area |= QRect(x, y, 1, 1);
            }
        return area;
    }
};

}  // namespace

TEST(PictureFitting, FittedSizes)
{
    struct Case {
        QSize picture, control;
        bool enlarge;
        std::optional<QSize> fitted;
    };
    // 1000 x 900 into 800 x 600 gives width ratio 1.25 and height ratio 1.5, so 900/1.5 = 600 and
    // 1000/1.5 = 666.7, truncated to 666. For 100000 x 10 the height 10/125 = 0.08 is raised to 1.
    // When enlarging 400 x 100, the width limits the scale to 2, giving 800 x 200.
    const Case cases[] = {
        {{1000, 900}, {800, 600}, false, QSize(666, 600)},  // height ratio 1.5 beats width ratio 1.25
        {{1600, 600}, {800, 600}, false, QSize(800, 300)},
        {{1600, 1200}, {800, 600}, false, QSize(800, 600)},  // equal ratios: height rules
        {{400, 300}, {800, 600}, false, std::nullopt},       // fits: unchanged
        {{800, 600}, {800, 600}, false, std::nullopt},
        {{400, 300}, {800, 600}, true, QSize(800, 600)},
        {{400, 100}, {800, 600}, true, QSize(800, 200)},
        {{100000, 10}, {800, 600}, false, QSize(800, 1)},  // never an empty bitmap
        {{400, 300}, {0, 0}, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FittedPictureSize(c.picture, c.control, c.enlarge), c.fitted) << c.picture.width() << "x" << c.picture.height();
}

TEST(PicturePadding, Plans)
{
    // 320 x 240 after 640 x 480: a 643 x 483 bitmap with the picture at (162, 122).
    PaddingPlan plan = PlanPadding({320, 240}, {640, 480}, false);
    // The padded size is the previous picture plus 3 each way. The offset is half the spare space
    // rounded up: (643 - 320) / 2 = 161.5 becomes 162.
    EXPECT_TRUE(plan.applies);
    EXPECT_EQ(plan.size, QSize(643, 483));
    EXPECT_EQ(plan.offset, QPoint(162, 122));
    // Preview: 100 x 80 on a 152 x 112 preview becomes 155 x 115.
    plan = PlanPadding({100, 80}, {152, 112}, true);
    EXPECT_EQ(plan.size, QSize(155, 115));
    EXPECT_EQ(plan.offset, QPoint(28, 18));
    // In preview mode even a larger picture is padded.
    plan = PlanPadding({200, 150}, {152, 112}, true);
    // Here the picture is larger than the preview, so the bitmap grows from the picture itself
    // (200 + 3). The offset becomes 3 / 2 = 1.5, rounded to 2.
    EXPECT_EQ(plan.size, QSize(203, 153));
    EXPECT_EQ(plan.offset, QPoint(2, 2));
    // Padding applies only when the new picture is smaller than the previous one in at least one
    // direction. An equal or larger picture is left as it is, while 800 x 400 qualifies because
    // its height is smaller.
    EXPECT_FALSE(PlanPadding({640, 480}, {640, 480}, false).applies);
    EXPECT_FALSE(PlanPadding({800, 600}, {640, 480}, false).applies);
    EXPECT_TRUE(PlanPadding({800, 400}, {640, 480}, false).applies);
}

TEST(CaptionPlace, PositionsAndClamps)
{
    const QSize control(800, 600), text(100, 20);
    // The text is centred horizontally: (800 - 100) / 2 = 350. Position 1 sits 10 below the
    // picture's bottom: (600 + 400) / 2 + 10 = 510.
    EXPECT_EQ(CaptionPlace(1, control, text, 400, 0, 0), QPoint(350, 510));
    // Position 2 sits 10 above the picture's top: 100 - 20 - 10 = 70. When that would be negative,
    // as with a 600-tall picture, it is raised to 10.
    EXPECT_EQ(CaptionPlace(2, control, text, 400, 0, 0), QPoint(350, 70));
    EXPECT_EQ(CaptionPlace(2, control, text, 600, 0, 0), QPoint(350, 10));  // as tall as the control: raised to 10
    // Position 3 sits 10 above the control's bottom edge (600 - 20 - 10). An unknown position such
    // as 9 is placed the same way.
    EXPECT_EQ(CaptionPlace(3, control, text, 400, 0, 0), QPoint(350, 570));
    EXPECT_EQ(CaptionPlace(9, control, text, 400, 0, 0), QPoint(350, 570));
    EXPECT_EQ(CaptionPlace(4, control, text, 400, 0, 0), QPoint(350, 10));
    EXPECT_EQ(CaptionPlace(4, control, QSize(900, 20), 400, 0, 0), QPoint(0, 10));  // wider than the control
    // With position 5, a point outside the control is clamped to [0, control - text], giving 580 =
    // 600 - 20 and 700 = 800 - 100. A point already inside stays put even if the text overhangs.
    EXPECT_EQ(CaptionPlace(5, control, text, 400, -20, 5000), QPoint(0, 580));
    EXPECT_EQ(CaptionPlace(5, control, text, 400, 5000, -3), QPoint(700, 0));
    EXPECT_EQ(CaptionPlace(5, control, text, 400, 790, 595), QPoint(790, 595));  // inside: not moved
    // Below-the-picture placement gives y = (50 + 50) / 2 + 10 = 60, which is not pulled back
    // inside the 50-pixel control.
    EXPECT_EQ(CaptionPlace(1, {100, 50}, text, 50, 0, 0), QPoint(0, 60));
}

TEST_F(Composer, LargePictureIsFittedCentredAndRemembered)
{
    control.ShrinkToFit = true;
    ASSERT_TRUE(control.LoadPictureFile(Bmp(1000, 900)));
    // 1000 x 900 shrinks to 666 x 600 (see FittedSizes). Both LoadedPictureRect and
    // PreviousPictureSize take the fitted size, not the file's size.
    EXPECT_EQ(control.Picture.size(), QSize(666, 600));
    EXPECT_EQ(control.Picture.format(), QImage::Format_RGB888);
    EXPECT_EQ(control.LoadedPictureRect, QRect(0, 0, 666, 600));
    ASSERT_TRUE(control.PreviousPictureSize);
    EXPECT_EQ(*control.PreviousPictureSize, QSize(666, 600));
}

TEST_F(Composer, FittingIsOptional)
{
    ASSERT_TRUE(control.LoadPictureFile(Bmp(1000, 900)));  // ShrinkToFit off
    EXPECT_EQ(control.Picture.size(), QSize(1000, 900));
    control.ShrinkToFit = true;
    ASSERT_TRUE(control.LoadPictureFile(Bmp(400, 300)));
    EXPECT_EQ(control.LoadedPictureRect.size(), QSize(400, 300));
    control.EnlargeToFit = true;
    // Without this reset, 400 x 100 would count as shorter than the previous 400 x 300 and be
    // padded instead of enlarged.
    control.PreviousPictureSize.reset();
    ASSERT_TRUE(control.LoadPictureFile(Bmp(400, 100)));
    EXPECT_EQ(control.Picture.size(), QSize(800, 200));
}

// The photo is decoded at a reduced scale, yet the result has exactly the
// size fitted from its full dimensions.
TEST_F(Composer, ReducedScaleJpegGetsTheFullSizeFit)
{
    control.ShrinkToFit = true;
    control.ControlSize = QSize(300, 200);
    ASSERT_TRUE(control.LoadPictureFile(Jpeg(2001, 1201)));
    EXPECT_EQ(control.Picture.size(), *FittedPictureSize({2001, 1201}, {300, 200}, false));
    // The width ratio 2001/300 = 6.67 beats 1201/200 = 6.005, so the height is 1201/6.67 = 180.
    EXPECT_EQ(control.Picture.size(), QSize(300, 180));
}

TEST_F(Composer, PaddingCoversThePreviousPicture)
{
    ASSERT_TRUE(control.LoadPictureFile(Bmp(640, 480)));
    EXPECT_EQ(control.Picture.size(), QSize(640, 480));
    ASSERT_TRUE(control.LoadPictureFile(Bmp(320, 240)));
    // The second load is padded around the first: 640 x 480 becomes 643 x 483, the picture sits at
    // (162, 122), and the corner shows kFill.
    EXPECT_EQ(control.Picture.size(), QSize(643, 483));
    EXPECT_EQ(RedArea(control.Picture), QRect(162, 122, 320, 240));
    EXPECT_EQ(control.Picture.pixelColor(0, 0), kFill);
    // The previous picture is the unpadded one.
    EXPECT_EQ(*control.PreviousPictureSize, QSize(320, 240));
}

TEST_F(Composer, PreviewPadsToTheControl)
{
    control.PreviewMode = true;
    control.ControlSize = QSize(152, 112);
    ASSERT_TRUE(control.LoadPictureFile(Bmp(100, 80)));
    // In preview mode with no earlier picture, the 152 x 112 control plays the previous size: 155
    // x 115, with the picture at (28, 18).
    EXPECT_EQ(control.Picture.size(), QSize(155, 115));
    EXPECT_EQ(RedArea(control.Picture), QRect(28, 18, 100, 80));
}

TEST_F(Composer, RandomPlacementStaysInsideTheControl)
{
    control.RandomPosition = true;
    control.ControlSize = QSize(200, 100);
    // A fixed seed makes the 40 positions repeatable. More than 10 distinct x values show that
    // placement varies across loads.
    platform::SeedRandom(7);
    QSet<int> xs;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(control.LoadPictureFile(Bmp(50, 30)));
        ASSERT_EQ(control.Picture.size(), QSize(200, 100));
        const QRect red = RedArea(control.Picture);
        ASSERT_EQ(red.size(), QSize(50, 30));
        ASSERT_TRUE(QRect(0, 0, 200, 100).contains(red));
        xs.insert(red.x());
    }
    EXPECT_GT(xs.size(), 10);
    // Not smaller in either direction: no random placement, no change.
    ASSERT_TRUE(control.LoadPictureFile(Bmp(300, 150)));
    EXPECT_EQ(control.Picture.size(), QSize(300, 150));
}

TEST_F(Composer, BackgroundFills)
{
    control.ControlSize = QSize(100, 60);
    QImage tile(30, 20, QImage::Format_RGB888);
    tile.fill(Qt::blue);
    tile.setPixelColor(0, 0, Qt::yellow);
    control.BackgroundImage = tile;

    // Fill 1 tiles the image from (0, 0). The yellow corner reappears every 30 pixels across and
    // 20 down, and the 20 x 10 picture is centred at (40, 25).
    control.BackgroundFill = 1;
    ASSERT_TRUE(control.LoadPictureFile(Bmp(20, 10)));
    ASSERT_EQ(control.Picture.size(), QSize(100, 60));
    EXPECT_EQ(RedArea(control.Picture), QRect(40, 25, 20, 10));
    for (QPoint p : {QPoint(0, 0), QPoint(30, 0), QPoint(90, 40), QPoint(0, 40)})
        EXPECT_EQ(control.Picture.pixelColor(p), QColor(Qt::yellow)) << p.x() << "," << p.y();
    EXPECT_EQ(control.Picture.pixelColor(1, 1), QColor(Qt::blue));

    // Fill 2 covers the whole control, down to the bottom-right pixel, with the blue image.
    control.BackgroundFill = 2;
    ASSERT_TRUE(control.LoadPictureFile(Bmp(20, 10)));
    EXPECT_EQ(control.Picture.size(), QSize(100, 60));
    EXPECT_TRUE(control.Picture.pixelColor(99, 59).blue() > 200);

    // A picture larger than the control on a background is drawn centred and cut.
    ASSERT_TRUE(control.LoadPictureFile(Bmp(120, 80)));
    EXPECT_EQ(control.Picture.size(), QSize(100, 60));
    EXPECT_EQ(RedArea(control.Picture), QRect(0, 0, 100, 60));
}

// A load onto a background leaves PreviousPictureSize at the last unbackgrounded picture, 40 x 30.
TEST_F(Composer, BackgroundFillLeavesThePreviousPicture)
{
    control.ControlSize = QSize(100, 60);
    ASSERT_TRUE(control.LoadPictureFile(Bmp(40, 30)));
    control.BackgroundFill = 2;
    control.BackgroundImage = Solid(5, 5, Qt::blue);
    ASSERT_TRUE(control.LoadPictureFile(Bmp(20, 10)));
    EXPECT_EQ(*control.PreviousPictureSize, QSize(40, 30));
}

TEST_F(Composer, CaptionIsDrawnWhereItsPositionSays)
{
    control.ControlSize = QSize(400, 300);
    control.CaptionText = QStringLiteral("Sunset");
    control.CaptionFont = QFont(QStringLiteral("DejaVu Sans"), 14);
    control.CaptionColor = Qt::white;
    control.ControlColor = Qt::black;
    QImage black(400, 300, QImage::Format_RGB888);
    black.fill(Qt::black);
    // Metrics are taken for a QImage device so that the text height matches what the composer
    // draws on its bitmap.
    QFontMetrics metrics(control.CaptionFont, &black);
    const int th = metrics.height();

    struct Case {
        int position;
        int x, y;
    };
    // Cases: above the picture, which with a 300-tall picture is raised to 10; an explicit point
    // clamped to the bottom-left; and the control's top.
    for (const Case& c : {Case{2, 0, 0}, Case{5, -20, 5000}, Case{4, 0, 0}}) {
        SCOPED_TRACE(c.position);
        control.CaptionPosition = std::uint8_t(c.position);
        control.CaptionX = c.x;
        control.CaptionY = c.y;
        control.PreviousPictureSize.reset();
        ASSERT_TRUE(control.LoadPictureFile(Bmp(400, 300, Qt::black)));
        ASSERT_EQ(control.Picture.size(), QSize(400, 300));
        QRect lit;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                if (control.Picture.pixelColor(x, y).lightness() > 128)
                    lit |= QRect(x, y, 1, 1);
        ASSERT_FALSE(lit.isEmpty());
        const QPoint place = CaptionPlace(c.position, control.ControlSize, QSize(metrics.horizontalAdvance(control.CaptionText), th), 300, c.x, c.y);
        // The lit pixels lie inside the text cell at the computed place.
        EXPECT_TRUE(QRect(place, QSize(metrics.horizontalAdvance(control.CaptionText) + 2, th)).contains(lit))
            << lit.x() << "," << lit.y() << " " << lit.width() << "x" << lit.height();
        if (c.position == 2)
            EXPECT_EQ(place.y(), 10);
        if (c.position == 5)
            EXPECT_EQ(place, QPoint(0, 300 - th));
    }
    // No text or position 0: no caption step at all.
    control.CaptionText.clear();
    control.PreviousPictureSize.reset();
    ASSERT_TRUE(control.LoadPictureFile(Bmp(40, 30)));
    EXPECT_EQ(control.Picture.size(), QSize(40, 30));
}

TEST_F(Composer, OnAHiDpiScreenTheCaptionGrowsWithThePixelRatio)
{
    // The same caption composed for a control of 400x300 logical pixels at
    // ratio 1 and at ratio 2 (800x600 device pixels): at 2 it covers twice
    // the pixels each way, at twice the offsets.
    control.CaptionText = QStringLiteral("Sunset");
    control.CaptionFont = QFont(QStringLiteral("DejaVu Sans"), 14);
    control.CaptionColor = Qt::white;
    control.ControlColor = Qt::black;
    control.CaptionPosition = 5;
    control.CaptionX = 30;
    control.CaptionY = 40;
    // Each call loads a black picture the size of the control, so only the caption produces light
    // pixels. It returns their bounding box.
    const auto litArea = [&](QSize size, qreal ratio) {
        control.ControlSize = size;
        control.PixelRatio = ratio;
        control.PreviousPictureSize.reset();
        EXPECT_TRUE(control.LoadPictureFile(Bmp(size.width(), size.height(), Qt::black)));
        QRect lit;
        for (int y = 0; y < control.Picture.height(); ++y)
            for (int x = 0; x < control.Picture.width(); ++x)
                if (control.Picture.pixelColor(x, y).lightness() > 128)
                    lit |= QRect(x, y, 1, 1);
        return lit;
    };
    const QRect one = litArea(QSize(400, 300), 1.0);
    const QRect two = litArea(QSize(800, 600), 2.0);
    ASSERT_FALSE(one.isEmpty());
    // At ratio 2, the size and offsets should double, within a few pixels for font rounding.
    EXPECT_NEAR(two.width(), 2 * one.width(), 4);
    EXPECT_NEAR(two.height(), 2 * one.height(), 4);
    EXPECT_NEAR(two.left(), 2 * one.left(), 3);
    EXPECT_NEAR(two.top(), 2 * one.top(), 3);
}

TEST_F(Composer, FailuresLeaveThePictureAndNeverThrow)
{
    ASSERT_TRUE(control.LoadPictureFile(Bmp(64, 48)));
    const QImage before = control.Picture;
    // Three failures follow: junk under an unknown extension, a missing file, and a JPEG cut to
    // its first 300 bytes.
    QFile unknown(dir.filePath(QStringLiteral("picture.xyz")));
    ASSERT_TRUE(unknown.open(QIODevice::WriteOnly));
    unknown.write("not a picture");
    unknown.close();
    EXPECT_FALSE(control.LoadPictureFile(unknown.fileName()));
    EXPECT_FALSE(control.LoadPictureFile(dir.filePath(QStringLiteral("missing.jpg"))));
    QFile cut(dir.filePath(QStringLiteral("cut.jpg")));
    QFile whole(Jpeg(64, 64, QStringLiteral("whole.jpg")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    cut.write(whole.readAll().left(300));
    cut.close();
    EXPECT_FALSE(control.LoadPictureFile(cut.fileName()));
    // An equal cache key means Picture still holds the same image data, not a re-read or equal
    // copy.
    EXPECT_EQ(control.Picture.cacheKey(), before.cacheKey());  // the very same picture
}

TEST_F(Composer, WithoutPreparationThePictureIsOnlyRead)
{
    // With PrepareOnLoad off, ShrinkToFit has no effect, and PreviousPictureSize is never set.
    control.PrepareOnLoad = false;
    control.ShrinkToFit = true;
    ASSERT_TRUE(control.LoadPictureFile(Jpeg(1600, 1200)));
    EXPECT_EQ(control.Picture.size(), QSize(1600, 1200));  // read whole, not reduced
    EXPECT_FALSE(control.PreviousPictureSize);
}

}  // namespace imagesaver::picture
