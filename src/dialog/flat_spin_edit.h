#pragma once
#include <QAbstractSpinBox>

namespace imagesaver::dialog {

// An integer field with up and down buttons. The field shows its value as
// text and accepts any run of digits while typing; leaving it, pressing Enter
// or setting a value from code clamps the value into MinValue..MaxValue.
// Reading parses the text: text that is not a number reads as MinValue.
// Named after the flat-style control pack's field that the form used.
class TFlatSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    TFlatSpinEdit(int minValue, int maxValue, int initialValue, QWidget* parent = nullptr);

    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }

    // The text parsed as a number, within the field's range.
    int Value() const;
    void SetValue(int value);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int Clamp(int value) const;

    int FMinValue;
    int FMaxValue;
};

// The number a field reads from its text, by the settings file's number rule;
// text that is no number gives fallback.
int ParseFieldNumber(const QString& text, int fallback);

}  // namespace imagesaver::dialog
