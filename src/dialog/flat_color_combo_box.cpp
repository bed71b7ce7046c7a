/*
 * A colour drop-down that maps between 0x00BBGGRR integers and sixteen named standard entries plus
 * a final "Custom" entry at index 16. The value lives in FValue: SetValue and EntryActivated write
 * it, and the item selection is then moved to whichever entry holds it. Picking "Custom" runs
 * PickColor, which is replaceable. An accepted colour that equals a standard one selects that
 * entry; any other colour is stored as the Custom item's data and swatch. paintEvent draws the
 * closed box itself, and NameWidth reports the same text room it uses.
 */
#include "dialog/flat_color_combo_box.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "dialog/flat_style.h"
#include "settings/bgr_color.h"

namespace imagesaver::dialog {

namespace {

struct TNamedColor {
    const char* Name;
    std::int32_t Value;  // 0x00BBGGRR
};

// Integers are laid out blue-green-red, so "Red" is 0x0000FF (red in the low byte) and "Blue" is
// 0xFF0000; ColorFromBgr turns them into QColors for the swatches.
constexpr TNamedColor kStandardColors[16] = {
    {"Black", 0x000000},  {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080}, {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},    {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
};

// A 12-pixel swatch, drawn at twice the size so that it stays sharp on
// high-density screens.
QIcon Swatch(const QColor& colour, bool empty = false)
{
    QIcon icon;
    // One pixmap per device pixel ratio 1, 2 and 3 goes into a single icon, and QIcon picks the
    // closest one for the screen.
    for (int scale : {1, 2, 3}) {
        QPixmap pixmap(12 * scale, 12 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The half-pixel offsets place the one-pixel outline on pixel centres, so it is drawn
        // crisp rather than smeared over two rows.
        const QRectF box(0.5, 1.5, 11, 10);
        if (empty) {
            painter.setPen(QPen(QColor(0x8F, 0x8F, 0x8F), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
            painter.setBrush(colour);
        }
        painter.drawRect(box);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

TFlatColorComboBox::TFlatColorComboBox(QWidget* parent) : QComboBox(parent)
{
    setIconSize(QSize(12, 12));
    // Seventeen is every entry, so the open list never scrolls.
    setMaxVisibleItems(17);
    for (const TNamedColor& entry : kStandardColors)
        addItem(Swatch(settings::ColorFromBgr(entry.Value)), QString::fromLatin1(entry.Name), entry.Value);
    // Custom starts with no item data, so IndexOf skips it until SetCustomEntry gives it a value.
    addItem(Swatch(QColor(), true), QStringLiteral("Custom"));
    setCurrentIndex(0);
    // The list may be wider than the closed box.
    view()->setMinimumWidth(96);

    PickColor = [](const QColor& initial, QWidget* owner) {
        return QColorDialog::getColor(initial, owner, QStringLiteral("Color"));
    };
    connect(this, &QComboBox::activated, this, &TFlatColorComboBox::EntryActivated);
}

int TFlatColorComboBox::IndexOf(std::int32_t value) const
{
    for (int i = 0; i < count(); ++i) {
        const QVariant held = itemData(i);
        // Entries without data never match, not even value 0, so Black (0x000000) is found, never
        // an empty Custom.
        if (held.isValid() && held.toInt() == value)
            return i;
    }
    return -1;
}

void TFlatColorComboBox::SetValue(std::int32_t value)
{
    FValue = value;
    const int index = IndexOf(value);
    // A value found only at Custom still goes through SetCustomEntry, which refreshes its swatch
    // and data.
    if (index >= 0 && index != CustomIndex()) {
        setCurrentIndex(index);
        return;
    }
    // A colour of the saver's own (or any value the file holds) stays as it
    // is, under "Custom" with its own swatch.
    SetCustomEntry(value);
    setCurrentIndex(CustomIndex());
}

void TFlatColorComboBox::SetCustomEntry(std::int32_t value)
{
    FCustomHeld = true;
    setItemIcon(CustomIndex(), Swatch(settings::ColorFromBgr(value)));
    setItemData(CustomIndex(), value);
}

void TFlatColorComboBox::EntryActivated(int index)
{
    if (index != CustomIndex()) {
        FValue = itemData(index).toInt();
        return;
    }
    const QColor chosen = PickColor ? PickColor(settings::ColorFromBgr(FValue), window()) : QColor();
    if (!chosen.isValid()) {
        // Cancelled: back to the entry that holds the value.
        setCurrentIndex(IndexOf(FValue) >= 0 ? IndexOf(FValue) : 0);
        return;
    }
    const std::int32_t value = settings::BgrFromColor(chosen);
    FValue = value;
    // Only the sixteen standard entries are searched. Custom keeps its earlier colour when the
    // chosen one is standard.
    for (int i = 0; i < CustomIndex(); ++i) {
        if (itemData(i).toInt() == value) {
            setCurrentIndex(i);
            return;
        }
    }
    SetCustomEntry(value);
    setCurrentIndex(CustomIndex());
}

void TFlatColorComboBox::paintEvent(QPaintEvent*)
{
    // The frame and the flat drop-down button come from the style sheet;
    // swatch, name and arrow are drawn here, so that a name too long for the
    // box ends in an ellipsis instead of running under the button.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString name = option.currentText;
    const QIcon swatch = option.currentIcon;
    // The text and icon are cleared so the style draws only the frame and button; drawing them
    // here lets a long name be elided.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);

    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QRect swatchRect(field.left() + 1, field.top() + (field.height() - 12) / 2, 12, 12);
    swatch.paint(&painter, swatchRect);
    // The text starts 12 + kSwatchGap + 1 = 17 pixels into the edit field, the same amount
    // NameWidth subtracts.
    const QRect textRect = field.adjusted(swatchRect.width() + kSwatchGap + 1, 0, 0, 0);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, ShownName(name, textRect.width()));

    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    DrawFlatArrow(&painter, arrow.adjusted(1, 0, 0, 0), false, isEnabled());
}

QString TFlatColorComboBox::ShownName(const QString& name, int width) const
{
    return fontMetrics().elidedText(name, Qt::ElideRight, width);
}

int TFlatColorComboBox::NameWidth() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return field.width() - 12 - kSwatchGap - 1;
}

}  // namespace imagesaver::dialog
