/*
 * Checks where a frame lands in the client area and how ComposePaintBuffer paints colour, tiled
 * background and frame into a buffer. FrameRect holds left, top, right and bottom, and
 * FrameTargetRect and FitRect size the frame under the two stretch flags.
 */
#include "transition/paint_composer.h"

#include <gtest/gtest.h>

#include "frame_test_support.h"

namespace imagesaver::transition {

using namespace frame_test;

TEST(PaintLayout, DisplayRectCentresAndCutsLargeFramesEqually)
{
    // Centred, a 1024x768 frame in 800x600 starts at (800-1024)/2 = -112 and (600-768)/2 = -84, so
    // it is cut equally on both sides.
    EXPECT_EQ(ComputeDisplayRect({1024, 768}, {800, 600}, true), (FrameRect{-112, -84, 912, 684}));
    EXPECT_EQ(ComputeDisplayRect({1024, 768}, {800, 600}, false), (FrameRect{0, 0, 1024, 768}));
    // The odd leftover truncates: (801-400)/2 = 200.5 gives 200.
    EXPECT_EQ(ComputeDisplayRect({400, 300}, {801, 601}, true), (FrameRect{200, 150, 600, 450}));
}

TEST(PaintLayout, FrameTargetFollowsStretchAndStretchFine)
{
    const FrameRect display{0, 0, 400, 300};
    // The display's 4:3 shape is fitted into 1000x500: height 500, width 667, left (1000-667)/2 =
    // 166.
    EXPECT_EQ(FrameTargetRect(display, {1000, 500}, true, true), (FrameRect{166, 0, 833, 500}));
    EXPECT_EQ(FrameTargetRect(display, {1000, 500}, true, false), (FrameRect{0, 0, 1000, 500}));
    EXPECT_EQ(FrameTargetRect(display, {1000, 500}, false, true), display);
    // Equal ratios take the height branch; a tall frame is fitted by height.
    EXPECT_EQ(FitRect({0, 0, 200, 100}, {10, 10, 410, 210}), (FrameRect{10, 10, 410, 210}));
    // A 1:4 frame in 300x200 gets width 50, centred at (300-50)/2 = 125.
    EXPECT_EQ(FitRect({0, 0, 100, 400}, {0, 0, 300, 200}), (FrameRect{125, 0, 175, 200}));
}

TEST(PaintLayout, TilesCoverTheAreaFromItsCorner)
{
    std::vector<int> xs, ys;
    // Only the top row and the left column are kept; the tile at 192 overhangs the 200-wide edge.
    for (const QPoint& p : TilePositions({0, 0, 200, 100}, {64, 64})) {
        if (p.y() == 0)
            xs.push_back(p.x());
        if (p.x() == 0)
            ys.push_back(p.y());
    }
    EXPECT_EQ(xs, (std::vector<int>{0, 64, 128, 192}));
    EXPECT_EQ(ys, (std::vector<int>{0, 64}));
    EXPECT_TRUE(TilePositions({0, 0, 200, 100}, {0, 64}).empty());
}

TEST(PaintLayout, ComposesColourBackgroundAndFrame)
{
    const QImage frame = TaggedFrame(4, 3, kIncomingTag);
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.fill(Qt::green);
    PaintScene scene;
    scene.clientSize = QSize(10, 8);
    scene.color = Qt::red;
    scene.screenBuffer = &frame;
    scene.displayRect = ComputeDisplayRect(frame.size(), scene.clientSize, true);  // (3, 2)
    QImage buffer;
    ComposePaintBuffer(buffer, scene, FrameRect{0, 0, 10, 8});
    ASSERT_EQ(buffer.size(), QSize(10, 8));
    EXPECT_EQ(buffer.pixel(0, 0), QColor(Qt::red).rgb());
    // (10-4)/2 = 3 and (8-3)/2 = 2 put the frame's corners at (3, 2) and (6, 4).
    EXPECT_EQ(buffer.pixel(3, 2), frame.pixel(0, 0));
    EXPECT_EQ(buffer.pixel(6, 4), frame.pixel(3, 2));
    EXPECT_EQ(buffer.pixel(7, 4), QColor(Qt::red).rgb());

    // Only the requested area is recomposed; the background shows around
    // the frame, the frame stretched over the client area hides it.
    scene.bgPicture = &tile;
    scene.bgMode = bmTiled;
    ComposePaintBuffer(buffer, scene, FrameRect{0, 0, 2, 8});
    EXPECT_EQ(buffer.pixel(1, 1), QColor(Qt::green).rgb());
    // (9, 7) lies outside columns 0 and 1, so it keeps the red of the first composition.
    EXPECT_EQ(buffer.pixel(9, 7), QColor(Qt::red).rgb());
    scene.stretch = true;
    ComposePaintBuffer(buffer, scene, FrameRect{0, 0, 10, 8});
    EXPECT_EQ(buffer.pixel(0, 0), frame.pixel(0, 0));
    EXPECT_EQ(buffer.pixel(9, 7), frame.pixel(3, 2));
}

}  // namespace imagesaver::transition
