#include "dialog/form_label.h"

#include <QEvent>
#include <QMouseEvent>

namespace imagesaver::dialog {

TFormLabel::TFormLabel(const QString& name, QWidget* parent) : QLabel(parent)
{
    setObjectName(name);
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void TFormLabel::SetFullText(const QString& text)
{
    FFullText = text;
    Relayout();
}

void TFormLabel::SetFixedTextWidth(int width)
{
    FFixedWidth = width;
    Relayout();
}

void TFormLabel::Relayout()
{
    // Line breaks in a one-line label would show as nothing useful.
    QString shown = FFullText;
    shown.replace(u'\n', u' ').replace(u'\r', u' ');
    if (FFixedWidth >= 0) {
        setText(fontMetrics().elidedText(shown, Qt::ElideRight, FFixedWidth));
        resize(FFixedWidth, height());
    } else {
        setText(shown);
        resize(sizeHint());
    }
}

void TFormLabel::SetHint(const QString& hint)
{
    // A tool tip takes any text that looks like markup as rich text, with
    // no way to say otherwise: an address such as <img src="/dev/zero"> would
    // make it read files. Escaped text inside a paragraph that keeps the
    // line shows the hint's characters as they are.
    FHint = hint;
    setToolTip(hint.isEmpty() ? QString()
                              : QStringLiteral("<p style=\"white-space:pre\">") + hint.toHtmlEscaped()
                                    + QStringLiteral("</p>"));
}

void TFormLabel::SetOnClick(TClickHandler handler)
{
    FOnClick = std::move(handler);
    if (FOnClick)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TFormLabel::mousePressEvent(QMouseEvent* event)
{
    if (!FOnClick || event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    FPressed = true;
    event->accept();
}

void TFormLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!FOnClick || !FPressed || event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    FPressed = false;
    event->accept();
    if (rect().contains(event->position().toPoint()))
        FOnClick(this);
}

void TFormLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Relayout();
}

}  // namespace imagesaver::dialog
