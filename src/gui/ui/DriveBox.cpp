/*
 * A combo box that draws its current text to fit the edit field. It shrinks the font in steps of
 * 0.25 points, down to 6 points, and then elides the middle of what still does not fit. The
 * tooltip follows the current text.
 */
#include "gui/ui/DriveBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace tavelin::gui {

DriveBox::DriveBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { setToolTip(text); });
}

QRect DriveBox::textRoom() const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    return style()
        ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this)
        .adjusted(0, 0, -kPadding, 0);
}

QFont DriveBox::shownFont() const {
    QFont f = font();
    const int room = textRoom().width();
    // The loop stops at the first size that fits or once the size reaches 6; a 9-point text that
    // is too wide tries 8.75, then 8.5, and so on.
    while (f.pointSizeF() > 6.0 && QFontMetrics(f).horizontalAdvance(currentText()) > room) {
        f.setPointSizeF(f.pointSizeF() - 0.25);
    }
    return f;
}

QString DriveBox::shownText() const {
    return QFontMetrics(shownFont()).elidedText(currentText(), Qt::ElideMiddle, textRoom().width());
}

void DriveBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    // Only the label is drawn with the fitted text and font; the frame and arrow were drawn above
    // from the unchanged option.
    opt.currentText = shownText();
    painter.setFont(shownFont());
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

} // namespace tavelin::gui
