#pragma once
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <memory>

#include "picture/slow_motion.h"

class QTimer;

namespace imagesaver::picture {
class TPictureComposer;
}

namespace imagesaver::transition {
class TCustomPrismscreen;
}

namespace imagesaver::show {

// What a picture's hold moves through, made on the preparation's worker
// with the picture: the path, the composed picture without its caption
// (32-bit, what every frame is scaled from), the caption's pixels laid on
// top of each frame, and the first frame, which the transition brings.
struct TMotionFrames {
    picture::TMotionPath Path;
    QImage Source;
    picture::TOverlayPixels Caption;
    QImage StartFrame;
};

// The motion of a composed picture, drawn from `seed`; null when it stays
// still (a photo smaller than the screen both ways, or nothing composed).
// `screen` is the size of the screen it is shown on.
std::shared_ptr<const TMotionFrames> PrepareMotion(const picture::TPictureComposer& composer,
                                                  const std::optional<QImage>& captionless, QSize screen,
                                                  std::uint32_t seed);

// How often a moving picture gets a new frame, moving along `path` over
// `durationMs` on a frame of `frame`'s size: often enough that no point of
// the picture moves more than about a pixel from one frame to the next, no
// oftener than the frame's size allows and at least five times a second.
// Each frame is scaled on the processor and the whole screen sent to the
// display server, so larger screens get fewer at most: a steady pace
// without a GPU matters more than a high one that stutters, and the next
// picture is read and decoded meanwhile.
int MotionFrameIntervalMs(QSize frame, const picture::TMotionPath& path, int durationMs);
constexpr int kSlowestMotionFrameMs = 200;

// Moves the held picture of one display control along its path, one frame
// per MotionFrameIntervalMs, drawn in turn into two buffers that it keeps
// from hold to hold. It never runs during a transition: the runner stops it
// before a step and begins it when a transition has brought the picture.
class TMotionPlayer : public QObject {
    Q_OBJECT
public:
    TMotionPlayer(transition::TCustomPrismscreen* display, QObject* parent);

    // Moves along `frames`' path over the hold of `durationMs` from now,
    // ending a few frames before the hold ends.
    void Begin(std::shared_ptr<const TMotionFrames> frames, int durationMs);
    // Stops where it is; the frame shown stays.
    void Stop();
    // Paused, the frame shown stays; resumed, the motion goes on from there.
    void SetPaused(bool paused);
    // The caption goes (shown only for its first seconds): later frames are
    // drawn without it, and so is one at once.
    void DropCaption();
    // From Begin until Stop: the frame on screen is one of the path's (a
    // path run to its end holds its last frame).
    bool Holding() const { return frames_ != nullptr; }

private:
    void DrawFrame();
    double Fraction() const;

    transition::TCustomPrismscreen* display_;
    QTimer* timer_;
    std::shared_ptr<const TMotionFrames> frames_;
    picture::TOverlayPixels caption_;
    QImage buffers_[2];
    int next_ = 0;
    int durationMs_ = 0;
    QElapsedTimer clock_;
    double fractionBefore_ = 0;  // the part of the path gone before the clock started
    bool paused_ = false;
};

}  // namespace imagesaver::show
