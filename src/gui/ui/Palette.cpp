/*
 * Builds the skin's fonts from lists of fallback families and the style sheets for fields and
 * check boxes from the palette colours. It also shrinks a widget's font until a given text fits.
 */
#include "gui/ui/Palette.h"

#include <QFontMetrics>
#include <QWidget>

namespace tavelin::gui {

namespace {
QFont font(const QStringList& families, double points, bool bold) {
    QFont f;
    f.setFamilies(families);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}
} // namespace

QFont Palette::sans(double points, bool bold) {
    // Qt tries the families in order, so MS Sans Serif is used where it is installed.
    return font({"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans", "Liberation Sans"}, points,
                bold);
}

namespace {
QString rgb(const QColor& c) {
    // Colours as CSS rgb() text for the style sheets.
    return QString("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}
} // namespace

QString Palette::fieldStyle(bool dimWhenDisabled) {
    // With selectors, so that a rule for the control itself (a border) never reaches the
    // scroll bars inside it.
    QString style = QString("QWidget { background-color: %1; color: %2;"
                            " selection-background-color: %3; selection-color: %2; }")
                        .arg(rgb(field()), rgb(fieldText()), rgb(navy()));
    if (dimWhenDisabled) {
        style += QString(" QWidget:disabled { background-color: %1; color: %2; }")
                     .arg(rgb(fieldDisabled()), rgb(fieldTextDisabled()));
    }
    return style;
}

QString Palette::checkStyle(const QColor& back) {
    return QString("QCheckBox { color: %1; background-color: %2; }"
                   " QCheckBox:disabled { color: %3; }")
        .arg(rgb(fieldText()), rgb(back), rgb(fieldTextDisabled()));
}

QFont Palette::tahoma(double points, bool bold) {
    return font({"Tahoma", "DejaVu Sans", "Liberation Sans"}, points, bold);
}

} // namespace tavelin::gui

namespace tavelin::gui {

void Palette::fit(QWidget* widget, const QString& text, int margin) {
    QFont f = widget->font();
    // Shrinks in steps of 0.25 points. For example, text 110 pixels wide in a 100-pixel widget
    // with margin 8 shrinks until it measures 92 pixels or less. The loop stops anyway once the
    // size is 6 points or less, where the text may still overflow.
    while (f.pointSizeF() > 6.0 &&
           QFontMetrics(f).horizontalAdvance(text) > widget->width() - margin) {
        f.setPointSizeF(f.pointSizeF() - 0.25);
    }
    widget->setFont(f);
}

} // namespace tavelin::gui
