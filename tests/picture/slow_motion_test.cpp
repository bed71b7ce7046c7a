#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <random>

#include "picture/slow_motion.h"

using namespace imagesaver::picture;

namespace {

// Along one axis, a framing [start, start + length) lies inside the photo;
// where the photo is narrower than some framing of the path, it may cover
// the photo whole instead (and the frame's own bounds hold either way).
void ExpectAxisKeepsToPhoto(double start, double length, int pictureStart, int pictureLength, int frame,
                            bool narrower, const char* axis)
{
    constexpr double slack = 1e-6;
    EXPECT_GE(start, -slack) << axis;
    EXPECT_LE(start + length, frame + slack) << axis;
    if (narrower) {
        // Centred on it: a framing narrower than the photo lies inside it.
        const bool inside = start >= pictureStart - slack && start + length <= pictureStart + pictureLength + slack;
        const bool covers = start <= pictureStart + slack && start + length >= pictureStart + pictureLength - slack;
        EXPECT_TRUE(inside || covers) << axis << " " << start << "+" << length;
    } else {
        EXPECT_GE(start, pictureStart - slack) << axis;
        EXPECT_LE(start + length, pictureStart + pictureLength + slack) << axis;
    }
}

}  // namespace

TEST(SlowMotion, PathsKeepToThePhotoWithinTheZoomLimit)
{
    struct Case {
        const char* Name;
        QSize Frame;
        QRect Picture;
        QSize Screen;
    };
    const Case cases[] = {
        {"filled 1080p", {1920, 1080}, {0, 0, 1920, 1080}, {1920, 1080}},
        {"3:2 fitted, shown centred", {1620, 1080}, {0, 0, 1620, 1080}, {1920, 1080}},
        {"portrait over a blurred copy", {3840, 2160}, {0, 0, 3840, 2160}, {3840, 2160}},
        {"4:3 padded to a wider picture", {1923, 1083}, {241, 1, 1440, 1080}, {1920, 1080}},
        {"placed off centre at random", {1920, 1080}, {0, 100, 1920, 900}, {1920, 1080}},
        {"portrait pair", {1920, 1080}, {120, 0, 1680, 1080}, {1920, 1080}},
        {"tall strip", {1920, 1080}, {900, 0, 120, 1080}, {1920, 1080}},
        {"one pixel high", {1920, 1080}, {0, 500, 1920, 1}, {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::mt19937 random(7);
        for (int draw = 0; draw < 200; ++draw) {
            const std::optional<TMotionPath> path = ChooseMotionPath(c.Frame, c.Picture, c.Screen, random);
            ASSERT_TRUE(path);
            const double W = c.Frame.width(), H = c.Frame.height();
            const bool narrowerX = W / std::min(W / path->Start.width(), W / path->End.width()) > c.Picture.width();
            const bool narrowerY = H / std::min(H / path->Start.height(), H / path->End.height()) > c.Picture.height();
            for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
                const QRectF view = path->At(t);
                const double zoom = W / view.width();
                EXPECT_GE(zoom, 1.0 - 1e-9);
                EXPECT_LE(zoom, kMaxMotionZoom + 1e-9);
                EXPECT_NEAR(view.width() / view.height(), W / H, 1e-6) << "the framing keeps the frame's proportions";
                ExpectAxisKeepsToPhoto(view.left(), view.width(), c.Picture.x(), c.Picture.width(), c.Frame.width(),
                                       narrowerX, "x");
                ExpectAxisKeepsToPhoto(view.top(), view.height(), c.Picture.y(), c.Picture.height(), c.Frame.height(),
                                       narrowerY, "y");
            }
            // Every hold visibly moves: the zoom changes by a tenth or more.
            EXPECT_GE(std::abs(path->Start.width() - path->End.width()) / W, 0.1 / kMaxMotionZoom / kMaxMotionZoom);
        }
    }
}

TEST(SlowMotion, PhotosSmallerThanTheScreenStayStill)
{
    std::mt19937 random(1);
    // Shown at its own size, smaller both ways: nothing would be gained.
    EXPECT_FALSE(ChooseMotionPath({800, 600}, {0, 0, 800, 600}, {1920, 1080}, random));
    EXPECT_FALSE(ChooseMotionPath({1923, 1083}, {561, 241, 800, 600}, {1920, 1080}, random));
    // Nothing composed.
    EXPECT_FALSE(ChooseMotionPath({}, {}, {1920, 1080}, random));
    EXPECT_FALSE(ChooseMotionPath({1920, 1080}, {3000, 0, 10, 10}, {1920, 1080}, random));
    // As high as the screen, though narrower: it moves.
    EXPECT_TRUE(ChooseMotionPath({1440, 1080}, {0, 0, 1440, 1080}, {1920, 1080}, random));
}

TEST(SlowMotion, FramesScaleTheFramingAndKeepTheCaptionStill)
{
    // A picture of vertical stripes 8 pixels wide; a caption of one white
    // mark at the foot.
    QImage source(160, 90, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, (x / 8) % 2 ? qRgb(200, 40, 40) : qRgb(20, 20, 160));
    QImage captioned = source.copy();
    for (int x = 10; x < 30; ++x)
        captioned.setPixel(x, 80, qRgb(255, 255, 255));
    const TOverlayPixels caption = OverlayPixels(captioned, source);
    ASSERT_EQ(caption.Runs.size(), 1u);
    EXPECT_EQ(caption.Runs[0].Length, 20);

    // The whole frame as the framing: the picture itself, caption and all.
    QImage frame;
    RenderMotionFrame(source, QRectF(source.rect()), caption, frame);
    ASSERT_EQ(frame.size(), source.size());
    EXPECT_EQ(frame, captioned);

    // The right half at twice the size: the stripes are 16 pixels wide and
    // start where the framing starts; the caption stays where it was.
    RenderMotionFrame(source, QRectF(80, 0, 80, 45), caption, frame);
    EXPECT_EQ(frame.pixel(4, 4), source.pixel(82, 2));
    EXPECT_EQ(frame.pixel(20, 4), source.pixel(90, 2));
    EXPECT_EQ(frame.pixel(15, 80), qRgb(255, 255, 255));
    EXPECT_NE(frame.pixel(40, 80), qRgb(255, 255, 255));

    // Pictures that differ in size or format have no overlay in common.
    EXPECT_TRUE(OverlayPixels(captioned, source.copy(0, 0, 10, 10)).Runs.empty());
    EXPECT_TRUE(OverlayPixels(captioned, source.convertToFormat(QImage::Format_RGB888)).Runs.empty());
}

// How far the picture moves on screen over a path: a pan by its length times
// the zoom, a zoom about the middle by the corners' move.
TEST(SlowMotion, LargestShiftIsTheFarthestMoveOfAnyPoint)
{
    const QSize frame(1920, 1080);
    const double W = 1920, H = 1080;
    const struct {
        const char* Name;
        TMotionPath Path;
        double Shift;
    } cases[] = {
        {"still", {QRectF(0, 0, W, H), QRectF(0, 0, W, H)}, 0},
        {"pan across at 1.2", {QRectF(0, 0, W / 1.2, H / 1.2), QRectF(100, 0, W / 1.2, H / 1.2)}, 120},
        {"zoom 1 to 1.2 about the middle",
         {QRectF(0, 0, W, H), QRectF(W / 12, H / 12, W / 1.2, H / 1.2)}, std::hypot(0.1 * W, 0.1 * H)},
        {"and back", {QRectF(W / 12, H / 12, W / 1.2, H / 1.2), QRectF(0, 0, W, H)}, std::hypot(0.1 * W, 0.1 * H) / 1.2},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.Path.LargestShift(frame), c.Shift, 1e-6) << c.Name;
}
