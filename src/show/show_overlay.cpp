#include "show/show_overlay.h"

#include "show/picture_information.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace imagesaver::show {

namespace {

// Sizes follow the screen: one unit is a 54th of its height (20 pixels at
// 1080 lines, 40 at 2160).
int UnitOf(const QWidget* window)
{
    return std::max(8, window->height() / 54);
}

const QColor kPlate(0, 0, 0, 150);
const QColor kInk(255, 255, 255);

constexpr qreal kFullOpacity = 0.9;
constexpr qreal kFaintOpacity = 0.3;  // the paused sign, once it has faded

}  // namespace

TCornerMark::TCornerMark(QWidget* window) : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    fade_ = new QVariantAnimation(this);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toReal();
        update();
    });
    connect(fade_, &QVariantAnimation::finished, this, &TCornerMark::Faded);
    hide();
}

int TCornerMark::Unit() const
{
    return UnitOf(parentWidget());
}

void TCornerMark::Place()
{
    const int unit = Unit();
    QSize size(3 * unit, 3 * unit);
    if (!notice_.isEmpty()) {
        QFont font = this->font();
        font.setPixelSize(unit);
        size = QSize(QFontMetrics(font).horizontalAdvance(notice_) + 2 * unit, 2 * unit);
        size.setWidth(std::min(size.width(), parentWidget()->width() - 2 * unit));
    }
    setGeometry(parentWidget()->width() - unit - size.width(), unit, size.width(), size.height());
    raise();
}

void TCornerMark::FadeTo(qreal opacity, int delayMs, int durationMs)
{
    fade_->stop();
    // The first part of the animation holds: the mark is read before it goes.
    const qreal from = opacity_;
    const int total = delayMs + durationMs;
    fade_->setDuration(total);
    fade_->setKeyValueAt(0, from);
    fade_->setKeyValueAt(qreal(delayMs) / total, from);
    fade_->setKeyValueAt(1, opacity);
    fade_->start();
}

void TCornerMark::SetPaused(bool paused)
{
    paused_ = paused;
    if (!notice_.isEmpty())
        return;  // the sign follows the notice
    if (!paused) {
        fade_->stop();
        hide();
        return;
    }
    opacity_ = kFullOpacity;
    Place();
    show();
    FadeTo(kFaintOpacity, 1000, 1500);
}

void TCornerMark::Notify(const QString& text)
{
    notice_ = text;
    opacity_ = kFullOpacity;
    Place();
    show();
    update();
    FadeTo(0, 2500, 1000);
}

void TCornerMark::Faded()
{
    if (notice_.isEmpty())
        return;
    notice_.clear();
    if (paused_) {
        opacity_ = kFaintOpacity;
        Place();
        update();
    } else {
        hide();
    }
}

void TCornerMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const int unit = Unit();
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), unit / 2.0, unit / 2.0);
    painter.fillPath(plate, kPlate);
    if (!notice_.isEmpty()) {
        QFont font = this->font();
        font.setPixelSize(unit);
        painter.setFont(font);
        painter.setPen(kInk);
        const QString shown = QFontMetrics(font).elidedText(notice_, Qt::ElideMiddle, width() - 2 * unit);
        painter.drawText(rect(), Qt::AlignCenter, shown);
        return;
    }
    // Two bars, the sign of a pause.
    const qreal bar = unit * 0.55;
    const qreal height = unit * 1.6;
    const qreal top = (this->height() - height) / 2;
    const qreal gap = unit * 0.45;
    const qreal left = (width() - 2 * bar - gap) / 2;
    painter.fillRect(QRectF(left, top, bar, height), kInk);
    painter.fillRect(QRectF(left + bar + gap, top, bar, height), kInk);
}

TInformationPanel::TInformationPanel(QWidget* window) : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

TInformationPanel::~TInformationPanel()
{
    handOff_.Close();
    // A read that is not done soon (a stalled share) is left to end alone:
    // it touches nothing of the panel's any more, and the show's end does
    // not wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    for (const std::unique_ptr<platform::TOwnedWorker>& reader : readers_)
        reader->Finish(deadline);
}

int TInformationPanel::Unit() const
{
    return UnitOf(parentWidget());
}

QFont TInformationPanel::PanelFont() const
{
    QFont font = this->font();
    font.setPixelSize(Unit());
    return font;
}

void TInformationPanel::ShowFile(const QString& file)
{
    file_ = file;
    if (file.isEmpty()) {
        ShowLines(file, {});
        return;
    }
    // The file is read on a worker: a slow disk never holds up the show.
    // The panel may be gone by the time the facts are read.
    std::erase_if(readers_, [](const std::unique_ptr<platform::TOwnedWorker>& reader) { return reader->Done(); });
    const QLocale locale;
    readers_.push_back(std::make_unique<platform::TOwnedWorker>(
        QStringLiteral("information line"), [panel = this, handOff = handOff_, file, locale] {
            const QStringList lines = InformationLines(ReadPictureFacts(file), locale);
            handOff.Post([panel, file, lines] { panel->ShowLines(file, lines); });
        }));
}

void TInformationPanel::ShowLines(const QString& file, const QStringList& lines)
{
    if (file != file_)
        return;  // the show has moved on meanwhile
    lines_ = lines;
    Place();
    update();
}

void TInformationPanel::SetArea(TArea area)
{
    area_ = area;
    Place();
}

void TInformationPanel::Place()
{
    const int unit = Unit();
    const QFontMetrics metrics(PanelFont());
    int width = 0;
    for (const QString& line : lines_)
        width = std::max(width, metrics.horizontalAdvance(line));
    const int window = parentWidget()->width();
    const int half = window / 2;
    const int left = area_ == TArea::RightHalf ? half + unit : unit;
    // Clear of the corner mark on the right, of the other half's panel on
    // the left.
    const int right = area_ == TArea::LeftHalf ? half - unit : window - 5 * unit;
    // Room to spare: text drawn hinted may come out a pixel wider than measured.
    width = std::max(0, std::min(width + 3 * unit, right - left));
    const int height = static_cast<int>(lines_.size()) * metrics.lineSpacing() + unit;
    setGeometry(left, unit, lines_.isEmpty() ? 0 : width, lines_.isEmpty() ? 0 : height);
    raise();
}

void TInformationPanel::paintEvent(QPaintEvent*)
{
    if (lines_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int unit = Unit();
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), unit / 2.0, unit / 2.0);
    painter.fillPath(plate, kPlate);
    const QFont font = PanelFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(kInk);
    int y = unit / 2 + metrics.ascent();
    for (const QString& line : lines_) {
        painter.drawText(unit, y, metrics.elidedText(line, Qt::ElideMiddle, width() - 3 * unit / 2));
        y += metrics.lineSpacing();
    }
}

TShowOverlay::TShowOverlay(QWidget* window)
    : QObject(window), window_(window), mark_(new TCornerMark(window)), information_(new TInformationPanel(window)),
      partnerInformation_(new TInformationPanel(window))
{
    partnerInformation_->SetArea(TInformationPanel::TArea::RightHalf);
    window->installEventFilter(this);
}

void TShowOverlay::SetPaused(bool paused)
{
    mark_->SetPaused(paused);
}

void TShowOverlay::Notify(const QString& text)
{
    mark_->Notify(text);
}

void TShowOverlay::SetInformationShown(bool shown)
{
    informationShown_ = shown;
    if (!shown) {
        information_->hide();
        partnerInformation_->hide();
        return;
    }
    ShowInformation();
}

void TShowOverlay::PictureShown(const QString& file, const QString& partner)
{
    file_ = file;
    partner_ = partner;
    if (informationShown_)
        ShowInformation();
}

void TShowOverlay::ShowInformation()
{
    // A pair: each photo described above its own half.
    const bool pair = !partner_.isEmpty();
    information_->SetArea(pair ? TInformationPanel::TArea::LeftHalf : TInformationPanel::TArea::Whole);
    information_->ShowFile(file_);
    information_->show();
    information_->raise();
    if (!pair) {
        partnerInformation_->hide();
        return;
    }
    partnerInformation_->ShowFile(partner_);
    partnerInformation_->show();
    partnerInformation_->raise();
}

bool TShowOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The marks keep to their corners when the window follows its screen.
    if (watched == window_ && event->type() == QEvent::Resize) {
        mark_->Place();
        information_->Place();
        partnerInformation_->Place();
    }
    return false;
}

}  // namespace imagesaver::show
