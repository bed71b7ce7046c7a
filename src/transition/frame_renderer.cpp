#include "transition/frame_renderer.h"

#include "transition/frame_geometry.h"
#include "transition/pixel_styles.h"
#include "transition/rectangle_styles.h"
#include "transition/region_styles.h"
#include "transition/stretch_copy.h"
#include "transition/style_families.h"
#include "transition/transition_steps.h"

#include <optional>

FrameRect MirrorCopy(QImage& target, const FrameRect& band, const QImage& source, const FrameRect& strip,
                     bool mirrorHorizontally, bool mirrorVertically)
{
    const FrameRect cut = strip.Normalized().Intersected(FrameRect::OfSize(source.width(), source.height()));
    FrameRect dest = band;
    if (mirrorHorizontally) {
        dest.Left = band.Right + 1;
        dest.Right = band.Left - 1;
    }
    if (mirrorVertically) {
        dest.Top = band.Bottom + 1;
        dest.Bottom = band.Top - 1;
    }
    if (cut.IsEmpty())
        return FrameRect{};
    StretchCopy(target, dest, source, cut);
    return dest.Normalized();
}

namespace {

// 100, and for a reversed transition also 0, its end: frames at these values
// show one picture whole.
bool AtAnEnd(int progress, bool reverse) { return progress >= 100 || (reverse && progress <= 0); }

}  // namespace

// Each frame is built from scratch: outgoing frame, then the style. Where the
// result does not depend on it, the outgoing frame is not copied under areas
// the frame overwrites anyway (the final rectangle of a rectangle style, the
// whole frame at 100 percent); a handler that looks at the frame before the
// style draws always gets the full outgoing frame.
FrameOutcome RenderFrame(const FrameJob& job)
{
    FrameOutcome out;
    out.progress = job.progress;
    const int W = job.incoming.width(), H = job.incoming.height();
    const int style = job.style;
    const int p = job.progress;
    const FrameRect whole = FrameRect::OfSize(W, H);
    const bool validStyle = style >= 0 && style <= kMaxStyle;
    const FrameGeometry g = ComputeFrameGeometry(W, H, p, job.step, job.reverse);

    const auto invalidate = [&](const FrameRect& r) {
        out.invalidated.push_back(r);
        if (job.invalidate)
            job.invalidate(r);
    };

    std::optional<RectangleStyleFrame> rect;
    if (IsRectangleStyle(style))
        rect = RectangleStyleCopies(style, g);

    // Whether the style's own pixels survive: at the end of either direction
    // a whole frame is drawn over them (the incoming one at 100, the outgoing
    // one at the end of a reversed transition), so only their side effects
    // (invalidation, random draws of region builders) matter.
    const bool cut = style == 0 && !job.onCustomDraw;
    const bool overwritten = validStyle && AtAnEnd(p, job.reverse) && !(style == 0 && job.onCustomDraw);
    const bool literal = static_cast<bool>(job.onBeforeNewFrame);

    // 1. The outgoing frame.
    if (literal || !validStyle) {
        CopyFrame(job.screen, job.outgoing);
    } else if (overwritten || cut) {
        // nothing: a whole frame covers everything
    } else if (rect && p > 0) {
        const RectangleCopy& last = rect->Final();
        const bool finalDraws =
            !last.src.Normalized().Intersected(whole).IsEmpty() && last.dest.Width() != 0 && last.dest.Height() != 0;
        CopyFrameAround(job.screen, job.outgoing, finalDraws ? last.dest.Normalized().Intersected(whole) : FrameRect{});
    } else {
        CopyFrame(job.screen, job.outgoing);
    }

    // 2.
    if (job.onBeforeNewFrame)
        job.onBeforeNewFrame(job.incoming, job.screen);

    // 4. Out-of-range styles leave the outgoing frame and report nothing.
    if (!validStyle)
        return out;

    const bool drawStyle = literal || !overwritten;
    FrameRect dest = whole, src = whole;
    std::optional<Region> region;

    // 5. The style.
    if (rect) {
        if (rect->fold != FoldBand::None) {
            const bool horizontal = rect->fold == FoldBand::Left || rect->fold == FoldBand::Right;
            FrameRect drawn = rect->foldBand.Normalized();
            if (drawStyle) {
                const FrameRect mirrored =
                    MirrorCopy(job.screen, rect->foldBand, job.incoming, rect->foldSource, horizontal, !horizontal);
                if (!mirrored.IsEmpty())
                    drawn = mirrored;
            }
            invalidate(drawn);
        }
        for (int i = 0; i + 1 < rect->copyCount; ++i) {
            const RectangleCopy& c = rect->copies[size_t(i)];
            if (drawStyle)
                StretchCopy(job.screen, c.dest, job.incoming, c.src);
            invalidate(c.dest);
        }
        dest = rect->Final().dest;
        src = rect->Final().src;
    } else if (IsRegionStyle(style)) {
        region = BuildStyleRegion(style, g);
    } else if (IsPixelStyle(style)) {
        if (drawStyle)
            RenderPixelStyle(style, job.screen, job.incoming, g);
    } else if (job.onCustomDraw) {
        job.onCustomDraw(job.incoming, job.screen);
    } else {
        // A cut shows the end of its direction at once: the incoming frame,
        // or for a reversed transition the outgoing one (the new picture).
        CopyFrame(job.screen, job.reverse ? job.outgoing : job.incoming);
        region = Region::Rect(0, 0, W, H);
        out.progress = EndProgress(job.reverse);
    }

    // 6. Completing the frame. At 100 the incoming frame is drawn whole. A
    // reversed transition ends at 0 on its outgoing frame, drawn whole too:
    // intermediate copies made at 0 would otherwise leave slivers of the
    // picture being taken away.
    if (AtAnEnd(out.progress, job.reverse)) {
        if (!cut)  // a cut has just drawn its end frame whole
            CopyFrame(job.screen, out.progress >= 100 ? job.incoming : job.outgoing);
    } else if (out.progress != 0) {
        if (rect)
            StretchCopy(job.screen, dest, job.incoming, src);
        else if (region)
            DrawThroughRegion(job.screen, job.incoming, *region);
    }

    // 7./8.
    region.reset();
    invalidate(dest);

    // 9.
    if (job.onAfterNewFrame)
        job.onAfterNewFrame(job.incoming, job.screen);
    return out;
}
