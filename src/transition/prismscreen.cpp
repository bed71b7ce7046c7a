#include "transition/prismscreen.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>

#include "platform/debug_log.h"
#include "transition/animate_thread.h"
#include "transition/device_pixels.h"
#include "transition/mul_div.h"
#include "transition/stretch_copy.h"
#include "transition/transition_steps.h"
#include "transition/window_buffer.h"

namespace imagesaver::transition {

TCustomPrismscreen::TCustomPrismscreen(QWidget* owner) : QWidget(owner)
{
    // The control paints every pixel itself from PaintBuffer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(100, 100);
}

TCustomPrismscreen::~TCustomPrismscreen()
{
    destroying_ = true;
    // Told to end, a worker no longer waits for this control, so waiting for
    // it here runs nothing else of the program.
    for (TAnimateThread* w : liveWorkers_)
        w->RequestEnd();
    for (TAnimateThread* w : liveWorkers_) {
        w->Join();
        delete w;
    }
    liveWorkers_.clear();
    worker_ = nullptr;
}

// --- Properties ------------------------------------------------------------

void TCustomPrismscreen::SetPicture(const QImage& picture)
{
    picture_ = picture;
    PictureChanged();
}

void TCustomPrismscreen::SetBgPicture(const QImage& picture)
{
    bgPicture_ = picture;
    BackgroundChanged();
}

void TCustomPrismscreen::SetBgMode(TBackgroundMode mode)
{
    if (mode == bgMode_)
        return;
    bgMode_ = mode;
    if (!bgPicture_.isNull() && !painting_)
        RequestRepaint(DeviceClientRect());
}

void TCustomPrismscreen::SetAutoSize(bool value)
{
    if (value == autoSize_)
        return;
    autoSize_ = value;
    if (value)
        AutoSizeToPicture();
}

void TCustomPrismscreen::SetCenter(bool value)
{
    if (value == center_)
        return;
    center_ = value;
    if (!picture_.isNull())
        UpdateDisplayRect();
    if (!screenBuffer_.isNull() && !painting_)
        RequestRepaint(DeviceClientRect());
}

void TCustomPrismscreen::SetStretch(bool value)
{
    if (value == stretch_)
        return;
    stretch_ = value;
    if (!screenBuffer_.isNull() && !painting_)
        RequestRepaint(DeviceClientRect());
}

void TCustomPrismscreen::SetStretchFine(bool value)
{
    if (value == stretchFine_)
        return;
    stretchFine_ = value;
    if (!screenBuffer_.isNull() && !painting_)
        RequestRepaint(DeviceClientRect());
}

void TCustomPrismscreen::SetStep(int value) { step_ = static_cast<std::uint16_t>(ClampStep(value)); }

void TCustomPrismscreen::SetColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    if (!painting_)
        RequestRepaint(DeviceClientRect());
}

void TCustomPrismscreen::SetAlign(TAlign align)
{
    if (align == align_)
        return;
    align_ = align;
    if (QWidget* parent = parentWidget()) {
        if (align_ == alClient) {
            parent->installEventFilter(this);
            setGeometry(parent->rect());
        } else {
            parent->removeEventFilter(this);
        }
    }
}

bool TCustomPrismscreen::eventFilter(QObject* watched, QEvent* event)
{
    if (align_ == alClient && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// --- Layout and painting -----------------------------------------------------

void TCustomPrismscreen::UpdateDisplayRect()
{
    if (screenBuffer_.isNull())
        return;
    displayRect_ = ComputeDisplayRect(screenBuffer_.size(), DeviceSize(), center_);
}

FrameRect TCustomPrismscreen::FrameTargetRect() const
{
    return transition::FrameTargetRect(displayRect_, DeviceSize(), stretch_, stretchFine_);
}

void TCustomPrismscreen::AutoSizeToPicture()
{
    if (!picture_.isNull() && align_ == alNone)
        resize(DeviceToLogicalRect(QRect(QPoint(), picture_.size()), PixelRatio()).size());
}

void TCustomPrismscreen::PictureChanged()
{
    if (destroying_)
        return;
    if (!picture_.isNull() && autoSize_)
        AutoSizeToPicture();
    if (OnChange)
        OnChange(this);
}

void TCustomPrismscreen::BackgroundChanged()
{
    if (bgMode_ != bmNone && !painting_)
        RequestRepaint(DeviceClientRect());
}

void TCustomPrismscreen::InvalidateFrameRect(const FrameRect& r)
{
    if (destroying_)
        return;
    FrameRect area;
    if (stretch_) {
        const FrameRect t = FrameTargetRect();
        const int dw = displayRect_.Width(), dh = displayRect_.Height();
        area = FrameRect{t.Left + MulDiv(r.Left, t.Width(), dw), t.Top + MulDiv(r.Top, t.Height(), dh),
                         t.Left + MulDiv(r.Right, t.Width(), dw), t.Top + MulDiv(r.Bottom, t.Height(), dh)};
        // Nearest-pixel scaling may round a changed pixel just across the
        // mapped edge; one more pixel on each side covers it.
        area = FrameRect{area.Left - 1, area.Top - 1, area.Right + 1, area.Bottom + 1};
    } else {
        area = r.Normalized();
        if (center_)
            area = area.Translated(displayRect_.Left, displayRect_.Top);
        area = area.Intersected(displayRect_);
    }
    const QRect q = area.Normalized().ToQRect().intersected(DeviceClientRect());
    if (!q.isEmpty())
        RequestRepaint(q);
}

void TCustomPrismscreen::RequestRepaint(const QRect& clientRect)
{
    pendingPaint_ += clientRect;
    unpainted_ += clientRect;
    update(DeviceToLogicalRect(clientRect, PixelRatio()));
}

void TCustomPrismscreen::SyncPaintBuffer(const QRegion& except)
{
    if (paintBuffer_.size() != DeviceSize())
        pendingPaint_ = QRegion(DeviceClientRect());
    const QRegion area = pendingPaint_.intersected(DeviceClientRect()).subtracted(except);
    if (area.isEmpty())
        return;
    PaintScene scene = Scene();
    // The frame drawn in the window's buffer has no image of its own.
    QImage shown;
    if (inWindowBuffer_) {
        shown = RedrawnFrame();
        scene.screenBuffer = &shown;
    }
    for (const QRect& r : area)
        ComposePaintBuffer(paintBuffer_, scene, FrameRect::FromQRect(r));
    pendingPaint_ -= area;
}

const QImage& TCustomPrismscreen::ScreenBuffer()
{
    if (!inWindowBuffer_)
        return screenBuffer_;
    readCopy_ = RedrawnFrame();
    return readCopy_;
}

const QImage& TCustomPrismscreen::PaintBuffer()
{
    SyncPaintBuffer();
    return paintBuffer_;
}

namespace {

// The image a paint event draws into, when it is a plain 32-bit image whose
// pixels are the control's device pixels at `ratio` (the usual backing
// store); null otherwise. `offset` receives where the control's (0, 0) lies
// in it.
QImage* DirectSurface(QPainter& painter, qreal ratio, QPoint& offset)
{
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QTransform t = painter.deviceTransform();
    const QImage::Format f = image->format();
    if (t.type() > QTransform::TxScale || !qFuzzyCompare(t.m11(), ratio) || !qFuzzyCompare(t.m22(), ratio)
        || !qFuzzyCompare(image->devicePixelRatio(), ratio)
        || (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied))
        return nullptr;
    offset = QPoint(qRound(t.dx()), qRound(t.dy()));
    // Only whole device pixels line up with the surface's.
    if (!qFuzzyCompare(t.dx() + 1.0, offset.x() + 1.0) || !qFuzzyCompare(t.dy() + 1.0, offset.y() + 1.0))
        return nullptr;
    return image;
}

}  // namespace

PaintScene TCustomPrismscreen::Scene() const
{
    PaintScene scene;
    scene.clientSize = DeviceSize();
    scene.color = color_;
    scene.bgPicture = &bgPicture_;
    scene.bgMode = bgMode_;
    scene.screenBuffer = &screenBuffer_;
    scene.displayRect = displayRect_;
    scene.stretch = stretch_;
    scene.stretchFine = stretchFine_;
    return scene;
}

void TCustomPrismscreen::Paint()
{
    if (isVisible() && !painting_) {
        pendingPaint_ = QRegion(DeviceClientRect());
        repaint();
        return;
    }
    pendingPaint_ = QRegion(DeviceClientRect());
    SyncPaintBuffer();
}

void TCustomPrismscreen::paintEvent(QPaintEvent* event)
{
    // Paint requests arriving during a paint or off the main thread draw
    // nothing; the next repaint shows the current state.
    if (painting_ || QThread::currentThread() != thread())
        return;
    painting_ = true;
    try {
        const PaintScene scene = Scene();
        const qreal ratio = PixelRatio();
        const QRect client = DeviceClientRect();
        const QRegion area = LogicalToDeviceRegion(event->region(), ratio).intersected(client);
        unpainted_ -= area;
        QPainter painter(this);
        // The frame goes from ScreenBuffer straight onto the surface, one pass
        // over its pixels instead of two (into PaintBuffer, then out of it);
        // PaintBuffer catches up there when it is next read. Everything else
        // (colour, background picture) is composed in PaintBuffer first.
        QPoint offset;
        QImage* surface = DirectSurface(painter, ratio, offset);
        // A transition drawn in the window's buffer left its frame there: it
        // stays as it is, unless this paint goes elsewhere, the buffer is a
        // new one, or something now stands over the frame or moved it.
        WindowBufferKey key = surface ? CurrentWindowBufferKey(this, ratio) : WindowBufferKey{};
        if (key.bits != (surface ? surface->constBits() : nullptr) || key.offset != offset)
            key = WindowBufferKey{};  // a paint elsewhere (a grab into a picture)
        if (inWindowBuffer_ && (key != windowBuffer_ || !WindowBufferUsable()))
            LeaveWindowBuffer("the window was painted over the frame or made again");
        windowBuffer_ = key;
        QRegion direct = surface ? area.intersected(SceneFrameArea(scene).ToQRect()) : QRegion();
        // Only where the painter itself may draw: widgets stacked above the
        // control are cut out of its clip (in the surface's device pixels).
        const QRegion allowed = surface ? painter.paintEngine()->systemClip() : QRegion();
        if (!allowed.isEmpty())
            direct &= allowed.translated(-offset);
        // The frame drawn there stays as it is, but under the widgets about
        // to be painted over it.
        if (inWindowBuffer_)
            RestoreFrameUnderWidgets(*surface, offset, direct);
        QRegion composed = area.subtracted(direct);
        if (surface && PlainBackground() && !composed.isEmpty()) {
            // Only the colour goes there: filled straight onto the surface.
            // What lies in the frame's area was cut out of the clip above.
            QRegion fill = composed.subtracted(SceneFrameArea(scene).ToQRect());
            if (!allowed.isEmpty())
                fill &= allowed.translated(-offset);
            for (const QRect& r : fill)
                FillFrameRect(*surface, FrameRect::FromQRect(r).Translated(offset.x(), offset.y()), color_);
            pendingPaint_ += composed;
            composed = QRegion();
        }
        if (!composed.isEmpty()) {
            if (paintBuffer_.size() != client.size())
                pendingPaint_ = QRegion(client);
            for (const QRect& r : composed.intersected(pendingPaint_))
                ComposePaintBuffer(paintBuffer_, scene, FrameRect::FromQRect(r));
            pendingPaint_ -= composed;
            // Device pixels of PaintBuffer onto as many of the surface's.
            for (const QRect& r : composed) {
                if (ratio == 1.0)
                    painter.drawImage(r.topLeft(), paintBuffer_, r);
                else
                    painter.drawImage(QRectF(QPointF(r.topLeft()) / ratio, QSizeF(r.size()) / ratio), paintBuffer_, QRectF(r));
            }
        }
        pendingPaint_ += direct;
        if (!inWindowBuffer_)
            for (const QRect& r : direct)
                DrawSceneFrame(*surface, offset, scene, FrameRect::FromQRect(r));
    } catch (const std::exception& e) {
        platform::DebugLog("transition", QStringLiteral("paint failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    painting_ = false;
}

qreal TCustomPrismscreen::PixelRatio() const { return UsablePixelRatio(devicePixelRatioF()); }

QSize TCustomPrismscreen::DeviceSize() const
{
    return exactDeviceSize_.isEmpty() ? LogicalToDeviceSize(size(), PixelRatio()) : exactDeviceSize_;
}

void TCustomPrismscreen::SetDeviceSize(QSize size)
{
    if (size == exactDeviceSize_)
        return;
    exactDeviceSize_ = size;
    if (!picture_.isNull())
        UpdateDisplayRect();
    if (!painting_ && !destroying_)
        RequestRepaint(DeviceClientRect());
}

bool TCustomPrismscreen::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Moved to a screen of another pixel ratio: the layout and every pixel
    // are in other device pixels now.
    if (event->type() == QEvent::ScreenChangeInternal && !painting_ && !destroying_) {
        UpdateDisplayRect();
        RequestRepaint(DeviceClientRect());
    }
    return handled;
}

void TCustomPrismscreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!picture_.isNull()) {
        UpdateDisplayRect();
        if (!screenBuffer_.isNull() && !painting_)
            RequestRepaint(DeviceClientRect());
    }
}

void TCustomPrismscreen::ClearScreen()
{
    if (inTransition_ || screenBuffer_.isNull() || QThread::currentThread() != thread())
        return;
    screenBuffer_ = QImage();
    RequestRepaint(DeviceClientRect());
}

bool TCustomPrismscreen::ReplaceShownFrame(const QImage& frame)
{
    if (inTransition_ || painting_ || screenBuffer_.isNull() || frame.size() != screenBuffer_.size() ||
        QThread::currentThread() != thread())
        return false;
    const QImage shown = frame.convertToFormat(QImage::Format_RGB888);
    if (shown.isNull())
        return false;
    screenBuffer_ = shown;
    picture_ = frame;
    PictureChanged();
    RequestRepaint(DeviceClientRect());
    return true;
}

bool TCustomPrismscreen::ShowMovingFrame(const QImage& frame)
{
    const QImage::Format f = frame.format();
    if (inTransition_ || painting_ || screenBuffer_.isNull() || frame.size() != screenBuffer_.size()
        || (f != QImage::Format_RGB888 && f != QImage::Format_RGB32) || QThread::currentThread() != thread())
        return false;
    screenBuffer_ = frame;
    RequestRepaint(DeviceClientRect());
    return true;
}

// --- TPrismscreen ------------------------------------------------------------

picture::TReadResult TPrismscreen::ReadPictureFile(const QString& path) const
{
    return picture::ReadPictureFile({path, Color()});
}

}  // namespace imagesaver::transition
