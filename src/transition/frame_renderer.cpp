#include "transition/frame_renderer.h"

#include "transition/frame_geometry.h"
#include "transition/pixel_styles.h"
#include "transition/rectangle_styles.h"
#include "transition/region_styles.h"
#include "transition/stretch_copy.h"
#include "transition/style_families.h"
#include "transition/transition_steps.h"

#include <algorithm>
#include <optional>

namespace imagesaver::transition {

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

// Whether every copy of a rectangle style frame puts incoming pixels back in
// their own place inside the picture (a plain wipe): the frame is then the
// incoming picture inside the union of the destinations.
bool OnlyInPlaceCopies(const RectangleStyleFrame& frame, const FrameRect& whole)
{
    if (frame.fold != FoldBand::None)
        return false;
    for (int i = 0; i < frame.copyCount; ++i) {
        const RectangleCopy& c = frame.copies[size_t(i)];
        if (c.dest != c.src || c.dest.Width() < 0 || c.dest.Height() < 0
            || (!c.dest.IsEmpty() && c.dest.Intersected(whole) != c.dest))
            return false;
    }
    return true;
}

// The area to repaint for a changed region: its rectangles, or, when curved
// edges cut it into many small ones, one bounding box per horizontal stripe,
// so that a frame never asks for thousands of repaints.
std::vector<FrameRect> RepaintAreas(const Region& changed, int height)
{
    constexpr size_t kMaxRects = 32;
    constexpr int kStripes = 16;
    const std::vector<QRect> rects = changed.Rects();
    std::vector<FrameRect> areas;
    if (rects.size() <= kMaxRects) {
        for (const QRect& r : rects)
            areas.push_back(FrameRect::FromQRect(r));
        return areas;
    }
    const int stripe = std::max(1, (height + kStripes - 1) / kStripes);
    std::vector<QRect> boxes(kStripes);
    for (const QRect& r : rects)
        for (int s = std::max(0, r.top() / stripe); s < kStripes && s * stripe <= r.bottom(); ++s)
            boxes[size_t(s)] |= r.intersected(QRect(r.left(), s * stripe, r.width(), stripe));
    for (const QRect& b : boxes)
        if (!b.isEmpty())
            areas.push_back(FrameRect::FromQRect(b));
    return areas;
}

// Stretch-copies like StretchCopy and returns the pixels of `target` written.
FrameRect StretchCopyArea(QImage& target, const FrameRect& dest, const QImage& source, const FrameRect& src)
{
    if (src.Normalized().Intersected(FrameRect::OfSize(source.width(), source.height())).IsEmpty()
        || dest.Width() == 0 || dest.Height() == 0)
        return FrameRect{};
    StretchCopy(target, dest, source, src);
    return dest.Normalized().Intersected(FrameRect::OfSize(target.width(), target.height()));
}

// A frame of a rectangle style whose copies move or scale the incoming
// picture: everything they cover is drawn again, and the outgoing picture is
// put back only where the previous frame's copies reached and these do not.
FrameOutcome RenderCopiesThroughMemory(const FrameJob& job, const RectangleStyleFrame& frame)
{
    FrameMemory& memory = *job.memory;
    const int W = job.incoming.width(), H = job.incoming.height();
    const bool continued = memory.known && memory.style == job.style && !memory.incomingInside;
    FrameOutcome out;
    out.progress = job.progress;
    out.coversAllChanges = true;
    if (!continued)
        CopyFrame(job.screen, job.outgoing);

    RegionBuilder drawn;
    const auto add = [&](const FrameRect& r) {
        if (!r.IsEmpty())
            drawn.Add(r.Left, r.Top, r.Right, r.Bottom);
    };
    if (frame.fold != FoldBand::None) {
        const bool horizontal = frame.fold == FoldBand::Left || frame.fold == FoldBand::Right;
        add(MirrorCopy(job.screen, frame.foldBand, job.incoming, frame.foldSource, horizontal, !horizontal)
                .Intersected(FrameRect::OfSize(W, H)));
    }
    for (int i = 0; i < frame.copyCount; ++i) {
        const RectangleCopy& c = frame.copies[size_t(i)];
        add(StretchCopyArea(job.screen, c.dest, job.incoming, c.src));
    }
    Region covered = drawn.HasShapes() ? drawn.Build() : Region();

    const auto invalidate = [&](const FrameRect& r) {
        out.invalidated.push_back(r);
        if (job.invalidate)
            job.invalidate(r);
    };
    if (continued) {
        const Region reached = memory.revealed.United(covered);
        // What the previous copies covered and these do not: outgoing again.
        DrawThroughRegion(job.screen, job.outgoing, reached.Xored(covered));
        for (const FrameRect& r : RepaintAreas(reached, H))
            invalidate(r);
    } else {
        invalidate(FrameRect::OfSize(W, H));
    }
    memory.known = true;
    memory.style = job.style;
    memory.incomingInside = false;
    memory.revealed = std::move(covered);
    return out;
}

// A frame without handlers of a region or rectangle style, drawn from the
// memory of the last frame where there is one: through the area that changed
// for the styles that show the incoming picture through a region (the region
// styles and the plain wipes), by RenderCopiesThroughMemory for the copies
// that move or scale it; a pixel style's frame at 0, the outgoing picture
// whole, as the region that reveals nothing. No value for any other frame,
// whose drawing then leaves the memory unknown.
std::optional<FrameOutcome> RenderThroughMemory(const FrameJob& job)
{
    FrameMemory& memory = *job.memory;
    const int style = job.style, p = job.progress;
    const int W = job.incoming.width(), H = job.incoming.height();
    const FrameRect whole = FrameRect::OfSize(W, H);
    const bool plain = !job.onBeforeNewFrame && !job.onAfterNewFrame && !job.onCustomDraw;
    std::optional<Region> revealed;
    const bool sameSizes = job.outgoing.size() == job.incoming.size() && job.screen.size() == job.incoming.size();
    if (plain && sameSizes && IsPixelStyle(style) && p <= 0) {
        // At 0 a pixel style shows the outgoing picture whole: the fade has
        // none of the new picture yet and the turn has not reached the frame.
        // A screen that shows the snapshot is then left as it is, instead of
        // every pixel being computed and sent again unchanged.
        revealed = Region();
    } else if (plain && sameSizes && (IsRegionStyle(style) || IsRectangleStyle(style))) {
        const FrameGeometry g = ComputeFrameGeometry(W, H, p, job.step, job.reverse);
        if (AtAnEnd(p, job.reverse)) {
            // One picture whole. A region style still makes the random draws
            // a frame built from scratch makes.
            if (IsRegionStyle(style))
                BuildStyleRegion(style, g);
            revealed = p >= 100 ? Region::Rect(0, 0, W, H) : Region();
        } else if (IsRegionStyle(style)) {
            // At 0 only the outgoing picture.
            const std::optional<Region> r = BuildStyleRegion(style, g);
            revealed = r && p > 0 ? r->Intersected(Region::Rect(0, 0, W, H)) : Region();
        } else {
            RectangleStyleFrame frame = RectangleStyleCopies(style, g);
            if (p <= 0)
                --frame.copyCount;  // at 0 the intermediate copies only
            if (!OnlyInPlaceCopies(frame, whole))
                return RenderCopiesThroughMemory(job, frame);
            {
                RegionBuilder covered;
                for (int i = 0; i < frame.copyCount; ++i) {
                    const FrameRect& d = frame.copies[size_t(i)].dest;
                    if (!d.IsEmpty())
                        covered.Add(d.Left, d.Top, d.Right, d.Bottom);
                }
                revealed = covered.HasShapes() ? covered.Build() : Region();
            }
        }
    }
    if (!revealed) {
        memory.known = false;
        return std::nullopt;
    }

    FrameOutcome out;
    out.progress = p;
    out.coversAllChanges = true;
    const auto invalidate = [&](const FrameRect& r) {
        out.invalidated.push_back(r);
        if (job.invalidate)
            job.invalidate(r);
    };
    if (memory.known && memory.style == style && memory.incomingInside) {
        const Region changed = revealed->Xored(memory.revealed);
        DrawThroughRegion(job.screen, job.incoming, revealed->Intersected(changed));
        DrawThroughRegion(job.screen, job.outgoing, memory.revealed.Intersected(changed));
        for (const FrameRect& r : RepaintAreas(changed, H))
            invalidate(r);
    } else {
        CopyFrame(job.screen, job.outgoing);
        DrawThroughRegion(job.screen, job.incoming, *revealed);
        invalidate(whole);
    }
    memory.known = true;
    memory.style = style;
    memory.incomingInside = true;
    memory.revealed = std::move(*revealed);
    return out;
}

}  // namespace

// Each frame is built from scratch: outgoing frame, then the style. Where the
// result does not depend on it, the outgoing frame is not copied under areas
// the frame overwrites anyway (the final rectangle of a rectangle style, the
// whole frame at 100 percent); a handler that looks at the frame before the
// style draws always gets the full outgoing frame.
FrameOutcome RenderFrame(const FrameJob& job)
{
    if (job.memory)
        if (std::optional<FrameOutcome> drawn = RenderThroughMemory(job))
            return *drawn;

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

    // The outgoing frame, except where the frame is overwritten anyway.
    if (literal || !validStyle) {
        CopyFrame(job.screen, job.outgoing);
    } else if (overwritten || cut) {
        // nothing: a whole frame covers everything
    } else if (style == kCrossFadeStyle) {
        // nothing: the fade blends the outgoing frame in as it writes
    } else if (rect && p > 0) {
        const RectangleCopy& last = rect->Final();
        const bool finalDraws =
            !last.src.Normalized().Intersected(whole).IsEmpty() && last.dest.Width() != 0 && last.dest.Height() != 0;
        CopyFrameAround(job.screen, job.outgoing, finalDraws ? last.dest.Normalized().Intersected(whole) : FrameRect{});
    } else {
        CopyFrame(job.screen, job.outgoing);
    }

    // The handler sees the outgoing frame before the style draws.
    if (job.onBeforeNewFrame)
        job.onBeforeNewFrame(job.incoming, job.screen);

    // Out-of-range styles leave the outgoing frame and report nothing.
    if (!validStyle)
        return out;
    if (job.backwards)
        invalidate(whole);

    const bool drawStyle = literal || !overwritten;
    FrameRect dest = whole, src = whole;
    std::optional<Region> region;

    // The style: a rectangle style's fold and copies but the last, a region
    // style's region (drawn below), a pixel style's pixels, the custom
    // drawing or a cut.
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
            RenderPixelStyle(style, job.screen, literal ? job.screen : job.outgoing, job.incoming, g);
    } else if (job.onCustomDraw) {
        job.onCustomDraw(job.incoming, job.screen);
    } else {
        // A cut shows the end of its direction at once: the incoming frame,
        // or for a reversed transition the outgoing one (the new picture).
        CopyFrame(job.screen, job.reverse ? job.outgoing : job.incoming);
        region = Region::Rect(0, 0, W, H);
        out.progress = EndProgress(job.reverse);
    }

    // Completing the frame. At 100 the incoming frame is drawn whole. A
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

    // The region is freed before the handler runs; the final copy's area
    // (the whole frame for every other style) is reported changed.
    region.reset();
    invalidate(dest);

    // The handler sees the finished frame.
    if (job.onAfterNewFrame)
        job.onAfterNewFrame(job.incoming, job.screen);
    return out;
}

void RedrawShownFrame(const FrameJob& job)
{
    const FrameMemory* memory = job.memory;
    if (memory && memory->known && memory->style == job.style && memory->incomingInside
        && job.outgoing.size() == job.incoming.size() && job.screen.size() == job.incoming.size()) {
        CopyFrame(job.screen, job.outgoing);
        DrawThroughRegion(job.screen, job.incoming, memory->revealed);
        return;
    }
    // Every other frame depends on its progress alone: the copies of a
    // rectangle style, a pixel style, a cut. Drawn again without a memory of
    // earlier frames, it is drawn whole.
    FrameMemory unknown;
    FrameJob again = job;
    again.backwards = false;
    again.invalidate = nullptr;
    again.memory = memory ? &unknown : nullptr;
    RenderFrame(again);
}

}  // namespace imagesaver::transition
