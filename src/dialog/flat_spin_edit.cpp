/*
 * Keeps an integer field's value only as the line edit's text. Value parses and clamps that text
 * on every read, and SetValue writes the clamped number back. While the user types, validate lets
 * through any text made of a sign and digits. When editing finishes or focus leaves, the text is
 * rewritten through SetValue, so the text that stays shown is in range. Stepping and the drawn
 * arrows both go through stepEnabled, which reads the same parsed value.
 */
#include "dialog/flat_spin_edit.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionSpinBox>

#include "dialog/flat_style.h"
#include <algorithm>

#include "settings/settings_file.h"

namespace imagesaver::dialog {

int ParseFieldNumber(const QString& text, int fallback)
{
    // Text that is empty or a lone sign, which validate accepts while typing, reads as the
    // fallback.
    return settings::ParseStrictInt32(text).value_or(fallback);
}

TFlatSpinEdit::TFlatSpinEdit(int minValue, int maxValue, int initialValue, QWidget* parent)
    : QAbstractSpinBox(parent), FMinValue(minValue), FMaxValue(maxValue)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(true);
    setKeyboardTracking(false);
    SetValue(initialValue);
    // Rewrites the text as the clamped number once editing ends: with a range of 1..720, a typed
    // 900 becomes 720.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { SetValue(Value()); });
}

int TFlatSpinEdit::Clamp(int value) const
{
    return std::clamp(value, FMinValue, FMaxValue);
}

int TFlatSpinEdit::Value() const
{
    // A field still being edited (Enter pressed on the default button) may
    // hold a number outside the range: what is read is always in range.
    return Clamp(ParseFieldNumber(text(), FMinValue));
}

void TFlatSpinEdit::SetValue(int value)
{
    const QString text = QString::number(Clamp(value));
    // Skipping an unchanged text leaves the cursor and selection where they are.
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
    // Repaints so the arrows' greyed state follows the new value.
    update();
}

void TFlatSpinEdit::stepBy(int steps)
{
    // Summed in 64 bits because at a maximum of 2147483647, one more step would overflow int
    // before clamping.
    const qint64 next = qint64(Value()) + steps;
    SetValue(static_cast<int>(std::clamp<qint64>(next, FMinValue, FMaxValue)));
    // Selected so that the next typed digits replace the stepped number.
    lineEdit()->selectAll();
}

QValidator::State TFlatSpinEdit::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    // Digits and one leading sign, as many as a 32-bit number can have.
    if (input.size() > 11)
        return QValidator::Invalid;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        const bool sign = i == 0 && (c == u'+' || c == u'-');
        if (!sign && (c < u'0' || c > u'9'))
            return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TFlatSpinEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    StepEnabled result = StepNone;
    const int value = Value();
    if (value < FMaxValue)
        result |= StepUpEnabled;
    if (value > FMinValue)
        result |= StepDownEnabled;
    return result;
}

void TFlatSpinEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    SetValue(Value());
}

void TFlatSpinEdit::paintEvent(QPaintEvent* event)
{
    QAbstractSpinBox::paintEvent(event);
    // The style sheet draws the flat buttons; the arrows on them come here.
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    QPainter painter(this);
    const StepEnabled steps = stepEnabled();
    const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this);
    const QRect down = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, this);
    // Shifted one pixel right, past the 1px left border that the style sheet draws on each button.
    DrawFlatArrow(&painter, up.adjusted(1, 0, 0, 0), true, isEnabled() && (steps & StepUpEnabled));
    DrawFlatArrow(&painter, down.adjusted(1, 0, 0, 0), false, isEnabled() && (steps & StepDownEnabled));
}

}  // namespace imagesaver::dialog
