#include "show/slow_motion_player.h"

#include <QTimer>

#include <algorithm>
#include <random>

#include "picture/picture_composer.h"
#include "platform/debug_log.h"
#include "platform/timing_trace.h"
#include "transition/prismscreen.h"

namespace imagesaver::show {

std::shared_ptr<const TMotionFrames> PrepareMotion(const picture::TPictureComposer& composer,
                                                  const std::optional<QImage>& captionless, QSize screen,
                                                  std::uint32_t seed)
{
    const QImage& picture = composer.Picture;
    if (picture.isNull())
        return nullptr;
    std::mt19937 random(seed);
    const std::optional<picture::TMotionPath> path = picture::ChooseMotionPath(picture.size(), composer.PictureArea, screen, random);
    if (!path)
        return nullptr;
    auto frames = std::make_shared<TMotionFrames>();
    frames->Path = *path;
    const QImage captioned = picture.convertToFormat(QImage::Format_RGB32);
    if (captionless && captionless->size() == picture.size()) {
        frames->Source = captionless->convertToFormat(QImage::Format_RGB32);
        frames->Caption = picture::OverlayPixels(captioned, frames->Source);
    } else {
        frames->Source = captioned;
    }
    picture::RenderMotionFrame(frames->Source, path->Start, frames->Caption, frames->StartFrame);
    if (frames->Source.isNull() || frames->StartFrame.isNull())
        return nullptr;
    return frames;
}

namespace {

int FastestMotionFrameMs(QSize frame)
{
    // A frame costs about 6 ms of processor time to scale at 1080p and 26 ms
    // at 4K, then as much again to paint and for the display server to take.
    // At 20 frames a second up to 1920 x 1200, and 10 beyond (a 4K frame has
    // four times the pixels), the show keeps well under half of one core
    // busy, so the worker decoding the next picture and the display server
    // have the rest of a two-core machine and the frames come on time; 25 a
    // second at 1080p came late (twice the interval) too often on a loaded
    // one. Paths slow enough get fewer frames still.
    const double pixels = double(std::max(frame.width(), 0)) * double(std::max(frame.height(), 0));
    return pixels <= 1920.0 * 1200.0 ? 50 : 100;
}

}  // namespace

int MotionFrameIntervalMs(QSize frame, const picture::TMotionPath& path, int durationMs)
{
    const int fastest = FastestMotionFrameMs(frame);
    // A point's pace is not even along the path (the zoom changes on the
    // way): a quarter more than the average covers its fastest part.
    const double pixelsPerMs = 1.25 * path.LargestShift(frame) / std::max(durationMs, 1);
    if (pixelsPerMs <= 1.0 / kSlowestMotionFrameMs)
        return kSlowestMotionFrameMs;
    return std::clamp(static_cast<int>(1.0 / pixelsPerMs), fastest, kSlowestMotionFrameMs);
}

TMotionPlayer::TMotionPlayer(transition::TCustomPrismscreen* display, QObject* parent)
    : QObject(parent), display_(display), timer_(new QTimer(this))
{
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &TMotionPlayer::DrawFrame);
}

void TMotionPlayer::Begin(std::shared_ptr<const TMotionFrames> frames, int durationMs)
{
    Stop();
    frames_ = std::move(frames);
    if (!frames_ || durationMs <= 0)
        return;
    caption_ = frames_->Caption;
    // The path ends a little before the hold does: the frames stop, so
    // nothing stands between the step and its transition.
    const int interval = MotionFrameIntervalMs(frames_->Source.size(), frames_->Path, durationMs);
    durationMs_ = std::max(durationMs / 2, durationMs - (2 * interval + 100));
    fractionBefore_ = 0;
    clock_.start();
    timer_->setInterval(interval);
    if (!paused_)
        timer_->start();
}


void TMotionPlayer::Stop()
{
    timer_->stop();
    frames_.reset();
    caption_ = {};
}

void TMotionPlayer::SetPaused(bool paused)
{
    if (paused == paused_)
        return;
    if (paused && frames_)
        fractionBefore_ = Fraction();
    paused_ = paused;
    if (!frames_)
        return;
    if (paused) {
        timer_->stop();
    } else if (fractionBefore_ < 1.0) {
        clock_.start();
        timer_->start();
    }
}

void TMotionPlayer::DropCaption()
{
    caption_ = {};
    if (frames_)
        DrawFrame();
}

double TMotionPlayer::Fraction() const
{
    if (paused_)
        return fractionBefore_;
    return std::min(1.0, fractionBefore_ + double(clock_.elapsed()) / double(durationMs_));
}

void TMotionPlayer::DrawFrame()
{
    if (!frames_ || display_ == nullptr)
        return;
    const double t = Fraction();
    QImage& target = buffers_[next_];
    picture::RenderMotionFrame(frames_->Source, frames_->Path.At(t), caption_, target);
    if (!display_->ShowMovingFrame(target)) {
        platform::DebugLog("runner", QStringLiteral("a moving frame was not shown: the motion stops"));
        Stop();
        return;
    }
    next_ ^= 1;
    platform::TimingTrace("motion-frame", QStringLiteral("t=%1").arg(t, 0, 'f', 4));
    if (t >= 1.0)
        timer_->stop();
}

}  // namespace imagesaver::show
