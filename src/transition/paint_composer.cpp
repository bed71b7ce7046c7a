/*
 * Lays out the display control's client area and composes its paint buffer from plain images. The
 * unscaled frame's place follows from the frame and client sizes; stretching replaces it with the
 * whole client, or a fitted copy of its shape. That frame area, clipped to the client, decides
 * what ComposePaintBuffer leaves to the frame. ComposePaintBuffer fills colour and then a
 * background picture around that area, and draws the frame last through DrawSceneFrame, which maps
 * client points into any target by an offset.
 */
#include "transition/paint_composer.h"

#include <QPainter>

#include "transition/mul_div.h"
#include "transition/stretch_copy.h"

namespace imagesaver::transition {

FrameRect ComputeDisplayRect(QSize frameSize, QSize clientSize, bool center)
{
    FrameRect r = FrameRect::OfSize(frameSize.width(), frameSize.height());
    // A larger frame gives a negative offset, truncated toward zero: client width 100 and frame
    // width 151 give (100 - 151) / 2 = -25.
    if (center)
        r = r.Translated((clientSize.width() - frameSize.width()) / 2, (clientSize.height() - frameSize.height()) / 2);
    return r;
}

FrameRect FitRect(const FrameRect& source, const FrameRect& bounds)
{
    const int sw = source.Width(), sh = source.Height();
    const int bw = bounds.Width(), bh = bounds.Height();
    int w, h;
    // The smaller scale factor wins. Source 400 x 300 in bounds 800 x 900 has height factor 3 and
    // width factor 2, so w = 800 and h = 600, placed at (0, 150) inside bounds.
    if (double(bh) / double(sh) > double(bw) / double(sw)) {
        w = MulDiv(sw, bw, sw);
        h = MulDiv(sh, bw, sw);
    } else {
        w = MulDiv(sw, bh, sh);
        h = MulDiv(sh, bh, sh);
    }
    return FrameRect::OfSize(w, h).Translated((bw - w) / 2 + bounds.Left, (bh - h) / 2 + bounds.Top);
}

FrameRect FrameTargetRect(const FrameRect& displayRect, QSize clientSize, bool stretch, bool stretchFine)
{
    const FrameRect client = FrameRect::OfSize(clientSize.width(), clientSize.height());
    // Without stretching the frame keeps its own size and place.
    if (!stretch)
        return displayRect;
    // Fine stretching keeps the frame's shape; an empty display rectangle falls back to the whole
    // client, as plain stretching does.
    if (stretchFine) {
        if (displayRect.IsEmpty())
            return client;
        return FitRect(displayRect, client);
    }
    return client;
}

std::vector<QPoint> TilePositions(const FrameRect& rect, QSize tileSize)
{
    std::vector<QPoint> positions;
    if (tileSize.isEmpty() || rect.Width() < 0 || rect.Height() < 0)
        return positions;
    // One extra row and column covers a partial tile: height 100 with 30-pixel tiles gives 4 rows
    // starting at 0, 30, 60 and 90.
    const int rows = rect.Height() / tileSize.height() + 1;
    const int columns = rect.Width() / tileSize.width() + 1;
    positions.reserve(size_t(rows) * size_t(columns));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            positions.emplace_back(rect.Left + j * tileSize.width(), rect.Top + i * tileSize.height());
    return positions;
}

void ComposePaintBuffer(QImage& paintBuffer, const PaintScene& scene, const FrameRect& area)
{
    const FrameRect client = FrameRect::OfSize(scene.clientSize.width(), scene.clientSize.height());
    FrameRect a = area.Normalized().Intersected(client);
    // A new buffer holds no composed pixels yet, so the whole client is composed, whatever area
    // was asked for.
    if (paintBuffer.size() != scene.clientSize || paintBuffer.format() != QImage::Format_RGB32) {
        paintBuffer = QImage(scene.clientSize, QImage::Format_RGB32);
        a = client;
    }
    if (a.IsEmpty() || paintBuffer.isNull())
        return;

    // The part of the area the frame will overwrite at the end.
    const FrameRect covered = SceneFrameArea(scene).Intersected(a);
    const bool haveBackground = scene.bgPicture && !scene.bgPicture->isNull() && scene.bgMode != bmNone;

    // The colour goes only where neither the background picture nor the frame
    // will cover it.
    if (haveBackground || covered.IsEmpty()) {
        FillFrameRect(paintBuffer, a, scene.color);
    } else {
        // Strips above and below the frame, then left and right of it between those rows, so the
        // four never overlap.
        const FrameRect parts[] = {
            {a.Left, a.Top, a.Right, covered.Top},
            {a.Left, covered.Bottom, a.Right, a.Bottom},
            {a.Left, covered.Top, covered.Left, covered.Bottom},
            {covered.Right, covered.Top, a.Right, covered.Bottom},
        };
        for (const FrameRect& r : parts)
            FillFrameRect(paintBuffer, r, scene.color);
    }
    // Where the frame covers the whole area no background is drawn.
    if (haveBackground && covered != a) {
        const QImage& bg = *scene.bgPicture;
        QPainter painter(&paintBuffer);
        // The clip keeps pixels outside the requested area as they were.
        painter.setClipRect(a.ToQRect());
        switch (scene.bgMode) {
        case bmTiled:
            // Tiles start at the client origin whatever area is composed, so recomposed pieces
            // line up; only tiles touching the area are drawn.
            for (const QPoint& at : TilePositions(client, bg.size()))
                if (QRect(at, bg.size()).intersects(a.ToQRect()))
                    painter.drawImage(at, bg);
            break;
        case bmStretched:
            painter.drawImage(client.ToQRect(), bg);
            break;
        case bmCentered:
            painter.drawImage(QPoint((client.Width() - bg.width()) / 2, (client.Height() - bg.height()) / 2), bg);
            break;
        case bmNone:
            break;
        }
    }

    // Drawn last, so the frame lies over colour and background.
    DrawSceneFrame(paintBuffer, QPoint(0, 0), scene, covered);
}

FrameRect SceneFrameArea(const PaintScene& scene)
{
    if (!scene.screenBuffer || scene.screenBuffer->isNull())
        return FrameRect{};
    return FrameTargetRect(scene.displayRect, scene.clientSize, scene.stretch, scene.stretchFine)
        .Intersected(FrameRect::OfSize(scene.clientSize.width(), scene.clientSize.height()));
}

void DrawSceneFrame(QImage& target, QPoint offset, const PaintScene& scene, const FrameRect& area)
{
    const FrameRect covered = SceneFrameArea(scene).Intersected(area.Normalized());
    if (covered.IsEmpty())
        return;
    const QImage& frame = *scene.screenBuffer;
    const int dx = offset.x(), dy = offset.y();
    // Client point p reads frame pixel p minus the display rectangle's top-left: with the display
    // rectangle at (-25, 10), client (0, 10) reads frame (25, 0).
    if (!scene.stretch) {
        // Unscaled at the top-left of the display rectangle.
        StretchCopy(target, covered.Translated(dx, dy), frame,
                    covered.Translated(-scene.displayRect.Left, -scene.displayRect.Top));
    } else {
        // The whole target rectangle and the whole frame are passed, with the covered part as the
        // last argument; every client rectangle is shifted by the offset into target pixels.
        const FrameRect whole =
            FrameTargetRect(scene.displayRect, scene.clientSize, scene.stretch, scene.stretchFine);
        StretchCopyClipped(target, whole.Translated(dx, dy), frame, FrameRect::OfSize(frame.width(), frame.height()),
                           covered.Translated(dx, dy));
    }
}

}  // namespace imagesaver::transition
