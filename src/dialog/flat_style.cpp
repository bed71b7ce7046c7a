/*
 * Supplies the parts of the flat look that are drawn in code: shared colours, a triangle painter
 * and a proxy style over Fusion. The triangle painter is used both by the style and by the spin
 * field. The proxy style draws check boxes, radio buttons and arrow primitives itself. It answers
 * only the elements, metrics and hint it overrides, and passes every other request to Fusion.
 * SharedFlatStyle hands out one instance per application, while the style sheet text sets borders
 * and fills.
 */
#include "dialog/flat_style.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace imagesaver::dialog {

namespace {

// Taken from the header constant so that indicator borders match the style sheet's border colour.
const QColor kBorder = QColor::fromRgb(FlatBorderRgb);
const QColor kMark(0x20, 0x28, 0x34);
const QColor kMarkDisabled(0xA8, 0xA8, 0xA8);
// Indicator fills: one when enabled, one when disabled, and a third while the indicator is pressed
// (State_Sunken).
const QColor kFill(0xFF, 0xFF, 0xFF);
const QColor kFillDisabled(0xEE, 0xEE, 0xEE);
const QColor kFillPressed(0xE4, 0xEA, 0xF2);

// Fusion is on every Qt build and draws what the sheet leaves over the same
// way on every desktop, so the dialog looks alike everywhere.
QStyle* BaseStyle()
{
    // QProxyStyle takes ownership of this base style, so each TFlatStyle owns its own Fusion
    // instance.
    QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    return style;
}

// The indicator square, centred in the option's rectangle.
QRectF IndicatorBox(const QRect& rect, int size)
{
    // The side is the smallest of the wanted size and the rectangle's sides. For a 20x17 rectangle
    // and size 13, the square is 13 wide with its top-left corner at (3.5, 2).
    const int side = std::min({size, rect.width(), rect.height()});
    const QPointF centre = QRectF(rect).center();
    return QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side);
}

}  // namespace

void DrawFlatArrow(QPainter* painter, const QRect& rect, bool up, bool enabled)
{
    const QColor colour = enabled ? kMark : kMarkDisabled;
    // Saved and restored so that the antialiasing hint does not leak into the caller's painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPointF c = QRectF(rect).center();
    // This is the triangle's half width: a third of the shorter side, kept between 2 and 4. An
    // 11x9 rectangle gives 3, which makes a triangle 6 wide and 3 high.
    const qreal half = std::clamp(std::min(rect.width(), rect.height()) / 3.0, 2.0, 4.0);
    QPainterPath path;
    if (up) {
        // For up, the flat base sits below the centre and the apex above it, each half the height
        // away; the down branch mirrors this.
        path.moveTo(c.x() - half, c.y() + half / 2);
        path.lineTo(c.x() + half, c.y() + half / 2);
        path.lineTo(c.x(), c.y() - half / 2);
    } else {
        path.moveTo(c.x() - half, c.y() - half / 2);
        path.lineTo(c.x() + half, c.y() - half / 2);
        path.lineTo(c.x(), c.y() + half / 2);
    }
    path.closeSubpath();
    painter->fillPath(path, colour);
    painter->restore();
}

TFlatStyle::TFlatStyle() : QProxyStyle(BaseStyle()) {}

void TFlatStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    const bool enabled = option->state & State_Enabled;
    const bool pressed = option->state & State_Sunken;
    switch (element) {
    case PE_IndicatorCheckBox: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Inset by half a pixel so that the 1-pixel pen, which straddles the outline, stays within
        // the 13-pixel square.
        const QRectF box = IndicatorBox(option->rect, 13).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(QPen(kBorder, 1));
        // Disabled takes precedence over pressed, so a disabled box never shows the pressed fill.
        painter->setBrush(!enabled ? kFillDisabled : pressed ? kFillPressed : kFill);
        painter->drawRect(box);
        const QColor mark = enabled ? kMark : kMarkDisabled;
        if (option->state & State_On) {
            QPainterPath tick;
            // The tick's three points are fractions of the box, so the tick scales with the
            // square.
            tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
            tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.28);
            painter->setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        } else if (option->state & State_NoChange) {
            painter->fillRect(box.adjusted(3, 3, -3, -3), mark);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const QRectF box = IndicatorBox(option->rect, 13).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(QPen(kBorder, 1));
        painter->setBrush(!enabled ? kFillDisabled : pressed ? kFillPressed : kFill);
        painter->drawEllipse(box);
        if (option->state & State_On) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(enabled ? kMark : kMarkDisabled);
            // The dot's radius is 22 percent of the box side, about 2.6 pixels for the 12-pixel
            // box left after the inset.
            painter->drawEllipse(box.center(), box.width() * 0.22, box.height() * 0.22);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorArrowUp:
    case PE_IndicatorArrowDown:
    case PE_IndicatorSpinUp:
    case PE_IndicatorSpinDown:
    case PE_IndicatorSpinPlus:
    case PE_IndicatorSpinMinus: {
        // Spin plus counts as up and spin minus as down, so all six arrow primitives become the
        // same flat triangle.
        const bool up = element == PE_IndicatorArrowUp || element == PE_IndicatorSpinUp
                        || element == PE_IndicatorSpinPlus;
        DrawFlatArrow(painter, option->rect, up, enabled);
        return;
    }
    default:
        break;
    }
    // Every other primitive is drawn by the Fusion base style.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int TFlatStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        // 13 matches the square size IndicatorBox is asked for, so the layout reserves exactly
        // what is drawn.
        return 13;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        // 4 matches the style sheet's 4px spacing for check boxes and radio buttons.
        return 4;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int TFlatStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    // Hints appear once the pointer has rested 100 milliseconds.
    if (hint == SH_ToolTip_WakeUpDelay)
        return 100;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// Returned as one raw string. The spin box button rules give plain fills and a 1px left border,
// and the glyphs on those buttons come from code.
QString FlatStyleSheet()
{
    // #8f8f8f is the flat controls' border colour 9408399.
    return QStringLiteral(R"(
QGroupBox {
    border: 1px solid #8f8f8f;
    margin-top: 6px;
    padding-top: 0px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 7px;
    padding: 0px 2px;
    top: 0px;
}
QCheckBox, QRadioButton { spacing: 4px; background: transparent; }
QCheckBox:disabled, QRadioButton:disabled { color: #8a8a8a; }
QAbstractSpinBox {
    border: 1px solid #8f8f8f;
    background: #ffffff;
    padding: 0px 1px;
    selection-background-color: #3d6fb0;
}
QComboBox {
    border: 1px solid #8f8f8f;
    background: #ffffff;
    padding: 0px 0px 0px 2px;
    selection-background-color: #3d6fb0;
}
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button {
    subcontrol-origin: padding;
    width: 12px;
    border: none;
    border-left: 1px solid #8f8f8f;
    background: #ececec;
}
QAbstractSpinBox::up-button { subcontrol-position: top right; }
QAbstractSpinBox::down-button { subcontrol-position: bottom right; }
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: #dde4ee; }
QAbstractSpinBox::up-button:pressed, QAbstractSpinBox::down-button:pressed { background: #c9d3e0; }
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: top right;
    width: 12px;
    border: none;
    border-left: 1px solid #8f8f8f;
    background: #ececec;
}
QComboBox::drop-down:hover { background: #dde4ee; }
QComboBox QAbstractItemView {
    border: 1px solid #8f8f8f;
    background: #ffffff;
    selection-background-color: #3d6fb0;
    selection-color: #ffffff;
    outline: 0px;
}
QPushButton {
    border: 1px solid #7a7a7a;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfbfb, stop:1 #e3e3e3);
    padding: 2px 8px;
}
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e8eef6); }
QPushButton:pressed { background: #d5dde8; }
QPushButton:default { border: 1px solid #3d5a80; }
QPushButton:focus { border: 1px solid #3d5a80; }
QTabWidget::pane {
    border: 1px solid #8f8f8f;
    background: #f4f4f4;
    top: -1px;
}
QTabBar::tab {
    border: 1px solid #8f8f8f;
    background: #e0e0e0;
    padding: 2px 6px 3px 6px;
    margin-right: 2px;
    color: #303030;
}
QTabBar::tab:selected { background: #f4f4f4; border-bottom-color: #f4f4f4; color: #000000; }
QTabBar::tab:!selected { margin-top: 2px; }
QTabBar::tab:hover:!selected { background: #eaeef4; }
QPlainTextEdit#Memo1 {
    border: none;
    background: #f4f4f4;
    selection-background-color: #3d6fb0;
}
QScrollBar:vertical {
    border: none;
    border-left: 1px solid #d4d4d4;
    background: #ededed;
    width: 12px;
    margin: 0px;
}
QScrollBar::handle:vertical {
    background: #c2c7cf;
    min-height: 24px;
    margin: 2px 2px 2px 3px;
    border-radius: 3px;
}
QScrollBar::handle:vertical:hover { background: #a4abb6; }
QScrollBar::handle:vertical:pressed { background: #8b94a2; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; border: none; background: none; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
QToolTip {
    border: 1px solid #8f8f8f;
    background: #ffffe1;
    color: #000000;
    padding: 1px 3px;
}
)");
}

TFlatStyle* SharedFlatStyle()
{
    // QPointer turns null when the style is deleted, so a later call builds a fresh style instead
    // of returning a dangling pointer.
    static QPointer<TFlatStyle> style;
    if (!style) {
        style = new TFlatStyle;
        // Parented to the application object, which deletes the style when the application goes
        // away.
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

}  // namespace imagesaver::dialog
