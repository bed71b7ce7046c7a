#pragma once
#include <QRect>
#include <algorithm>

namespace imagesaver::transition {

// A rectangle as the frame code sees it: (Left, Top, Right, Bottom) with Right
// and Bottom exclusive. Unlike QRect the edges are stored as given, so a
// destination may be "turned round" (Left > Right or Top > Bottom) to ask a
// stretch-copy for a mirrored picture.
struct FrameRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }

    // The rectangle cut to `bounds` (both taken unturned).
    constexpr FrameRect Intersected(const FrameRect& b) const
    {
        FrameRect r{std::max(Left, b.Left), std::max(Top, b.Top), std::min(Right, b.Right),
                    std::min(Bottom, b.Bottom)};
        if (r.IsEmpty())
            return FrameRect{};
        return r;
    }
    constexpr FrameRect Translated(int dx, int dy) const
    {
        return FrameRect{Left + dx, Top + dy, Right + dx, Bottom + dy};
    }
    // The pixels between the edges, whichever way round they are given.
    constexpr FrameRect Normalized() const
    {
        return FrameRect{std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right),
                         std::max(Top, Bottom)};
    }

    QRect ToQRect() const { return IsEmpty() ? QRect() : QRect(Left, Top, Width(), Height()); }
    static FrameRect FromQRect(const QRect& r)
    {
        return r.isEmpty() ? FrameRect{} : FrameRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    static constexpr FrameRect OfSize(int w, int h) { return FrameRect{0, 0, w, h}; }

    friend constexpr bool operator==(const FrameRect&, const FrameRect&) = default;
};

}  // namespace imagesaver::transition
