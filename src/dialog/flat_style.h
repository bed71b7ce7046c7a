#pragma once
#include <QColor>
#include <QProxyStyle>
#include <QString>

namespace imagesaver::dialog {

// The dialog's flat look. Borders, fills and colours come from the style
// sheet (FlatStyleSheet); the few glyphs a style sheet cannot draw without
// image files come from code: check marks and radio dots from TFlatStyle,
// which the style sheet falls back to, and the arrows on the flat buttons of
// the number fields and the colour box from DrawFlatArrow. All of it is drawn
// in logical pixels, so the controls stay sharp at any device pixel ratio.

// Border colour of every flat control: 9408399, a mid grey.
inline constexpr QRgb FlatBorderRgb = 0x8F8F8F;

QString FlatStyleSheet();

// A small filled triangle pointing up or down, centred in rect.
void DrawFlatArrow(QPainter* painter, const QRect& rect, bool up, bool enabled);

class TFlatStyle : public QProxyStyle {
public:
    TFlatStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// One TFlatStyle for the dialog's windows, owned by the application object so
// that it outlives every widget that uses it.
TFlatStyle* SharedFlatStyle();

}  // namespace imagesaver::dialog
