#pragma once
#include <QColor>
#include <QComboBox>

#include <cstdint>
#include <functional>

namespace imagesaver::dialog {

// A colour box: the sixteen standard colours by name, each with a swatch,
// and last an entry "Custom" that asks the user for any colour. Values are
// 0x00BBGGRR, as the settings file stores colours. Named after the
// flat-style control pack's colour box that the form used.
class TFlatColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TFlatColorComboBox(QWidget* parent = nullptr);

    std::int32_t Value() const { return FValue; }
    // Selects the first entry holding value; any other value (a colour of a
    // saver's own) is held as it is by the entry "Custom", shown with its
    // swatch, until the user picks another colour.
    void SetValue(std::int32_t value);

    // Asks the user for a colour, starting from the given one; an invalid
    // colour means the user cancelled. Replaceable for tests.
    std::function<QColor(const QColor& initial, QWidget* parent)> PickColor;

    static int CustomIndex() { return 16; }

    // The closed box's text for an entry's name: the name, or as much of it
    // as fits followed by an ellipsis. NameWidth is the room beside the
    // swatch.
    QString ShownName(const QString& name, int width) const;
    int NameWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void EntryActivated(int index);
    void SetCustomEntry(std::int32_t value);
    int IndexOf(std::int32_t value) const;

    static constexpr int kSwatchGap = 4;
    std::int32_t FValue = 0;
    bool FCustomHeld = false;
};

}  // namespace imagesaver::dialog
