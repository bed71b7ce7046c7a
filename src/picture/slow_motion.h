#pragma once
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace imagesaver::picture {

// Slow motion: while a picture is held on screen it drifts from one framing
// of the composed picture to another. A framing is the part of the composed
// picture (in its pixels) that is scaled to fill the whole frame, so it keeps
// the frame's proportions; the zoom is the frame's width over the framing's.

// How far the motion zooms in at most: further, a picture composed for the
// screen shows its pixels enlarged.
constexpr double kMaxMotionZoom = 1.2;

struct TMotionPath {
    QRectF Start;
    QRectF End;
    // The framing a fraction `t` (0..1, clamped) of the way from Start to
    // End. Both ends keep the frame's proportions, so every framing between
    // them does too.
    QRectF At(double t) const;
    // The farthest any point of the picture moves on a frame of `frame`'s
    // size from Start to End, in the frame's pixels (a corner's, since a
    // point's move grows linearly from the middle outwards).
    double LargestShift(QSize frame) const;
};

// Chooses the path of one hold at random. `frame` is the composed picture's
// size, `picture` where the photo lies in it (the rest is background) and
// `screen` the screen it is shown on. Along an axis on which a framing fits
// in the photo it stays inside the photo, so no background comes into view;
// along one on which the photo is narrower than some framing of the path,
// both framings are centred on the photo there (the background beside it
// shows anyway). No value: the picture stays still, as a photo smaller than
// the screen both ways does (its pixels would only be enlarged).
std::optional<TMotionPath> ChooseMotionPath(QSize frame, QRect picture, QSize screen, std::mt19937& random);

// The pixels a caption adds to a picture, as runs of rows, so that a moving
// picture keeps its caption still and sharp: each frame gets them back on
// top. Pixels holds the runs' pixels in order, in the pictures' format.
struct TPixelRun {
    int Y = 0;
    int X = 0;
    int Length = 0;
};
struct TOverlayPixels {
    std::vector<TPixelRun> Runs;
    std::vector<uchar> Pixels;
    int BytesPerPixel = 0;
};
// The pixels of `with` that differ from `without` (same size and format;
// none otherwise).
TOverlayPixels OverlayPixels(const QImage& with, const QImage& without);

// Puts `overlay`'s pixels into `target` (the size and format they were taken
// from; runs that do not fit are left out).
void PutOverlay(const TOverlayPixels& overlay, QImage& target);

// Draws the framing `view` of `source` (32-bit) over the whole of `target`,
// which is made the source's size and format when it is not, bilinear and
// at sub-pixel positions, then puts `overlay` on top. Only the framed part of
// the source is read.
void RenderMotionFrame(const QImage& source, const QRectF& view, const TOverlayPixels& overlay, QImage& target);

}  // namespace imagesaver::picture
