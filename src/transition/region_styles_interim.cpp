// Interim: region and pixel styles draw nothing beyond the outgoing frame
// until their builders arrive. Removed when region_styles.cpp and
// pixel_styles.cpp exist.
#include "transition/pixel_styles.h"
#include "transition/region_styles.h"

std::optional<Region> BuildStyleRegion(int, const FrameGeometry&) { return std::nullopt; }

void DrawThroughRegion(QImage& screen, const QImage& incoming, const Region& region)
{
    const QRect bounds = screen.rect();
    for (const QRect& r : region.Rects()) {
        const QRect c = r.intersected(bounds);
        for (int y = c.top(); y <= c.bottom(); ++y)
            std::copy_n(incoming.constScanLine(y) + c.left() * 3, c.width() * 3, screen.scanLine(y) + c.left() * 3);
    }
}

void RenderPixelStyle(int, QImage&, const QImage&, const FrameGeometry&) {}
