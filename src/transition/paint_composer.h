#pragma once
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <vector>

#include "transition/frame_rect.h"

namespace imagesaver::transition {

// Layout and composition of the display control's client area: where the
// current frame goes, how the background picture is laid out, and the
// off-screen paint buffer that is copied to the screen in one piece. Pure
// functions over images, so they work (and are measured) without a widget.

enum TBackgroundMode : std::uint8_t { bmNone, bmTiled, bmStretched, bmCentered };

// Where a frame of `frameSize` is drawn unscaled: at the origin, or centred in
// `clientSize` (cut equally on both sides when larger).
FrameRect ComputeDisplayRect(QSize frameSize, QSize clientSize, bool center);

// `source`'s shape scaled to fit `bounds` and centred in it.
FrameRect FitRect(const FrameRect& source, const FrameRect& bounds);

// The rectangle of the client area the frame occupies.
FrameRect FrameTargetRect(const FrameRect& displayRect, QSize clientSize, bool stretch, bool stretchFine);

// The top-left corners at which a tile of `tileSize` is drawn to cover `rect`.
std::vector<QPoint> TilePositions(const FrameRect& rect, QSize tileSize);

struct PaintScene {
    QSize clientSize;
    QColor color;
    const QImage* bgPicture = nullptr;  // may be null or empty
    TBackgroundMode bgMode = bmTiled;
    const QImage* screenBuffer = nullptr;  // the current frame; may be null or empty
    FrameRect displayRect;
    bool stretch = false;
    bool stretchFine = false;
};

// The client area the scene's frame covers (empty without a frame).
FrameRect SceneFrameArea(const PaintScene& scene);

// Draws the part of the scene's frame inside `area` (client coordinates) into
// `target`, whose pixel (0, 0) shows client point -`offset`: client point p
// lands on p + `offset`. `target` is RGB888 or 32-bit.
void DrawSceneFrame(QImage& target, QPoint offset, const PaintScene& scene, const FrameRect& area);

// Recomposes `area` (client coordinates) of `paintBuffer`: colour, background
// picture, frame. A buffer of the wrong size is reallocated (32-bit) and
// composed whole. The rest of the buffer is left as it is, so it keeps
// mirroring what is on screen as long as every change is followed by a
// composition of the area it touched.
void ComposePaintBuffer(QImage& paintBuffer, const PaintScene& scene, const FrameRect& area);

}  // namespace imagesaver::transition
