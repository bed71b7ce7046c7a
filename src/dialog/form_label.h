#pragma once
#include <QLabel>
#include <functional>

namespace imagesaver::dialog {

// A transparent text label of the settings dialog. A label of fixed width
// shortens a text that does not fit with an ellipsis instead of cutting it
// off; other labels take the width of their text. A label becomes a link
// when it gets a click handler: it then shows the hand cursor and runs the
// handler when clicked. Its hint (tool tip) is its link target, shown as
// plain text like the label itself: the texts come from the settings file.
class TFormLabel : public QLabel {
    Q_OBJECT
public:
    explicit TFormLabel(const QString& name, QWidget* parent = nullptr);

    // The whole text; text() holds what is shown.
    QString FullText() const { return FFullText; }
    void SetFullText(const QString& text);

    // Fixes the label's width; without it the label sizes itself to its text.
    void SetFixedTextWidth(int width);

    QString Hint() const { return FHint; }
    void SetHint(const QString& hint);

    using TClickHandler = std::function<void(TFormLabel* sender)>;
    void SetOnClick(TClickHandler handler);
    bool IsLink() const { return static_cast<bool>(FOnClick); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Relayout();

    QString FFullText;
    QString FHint;
    int FFixedWidth = -1;
    bool FPressed = false;
    TClickHandler FOnClick;
};

}  // namespace imagesaver::dialog
