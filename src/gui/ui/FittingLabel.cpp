/*
 * A label that paints its own text on one line in the largest size of its font that fits, down to
 * 6 points.
 */
#include "gui/ui/FittingLabel.h"

#include <QPainter>
#include <algorithm>

namespace tavelin::gui {

QRect FittingLabel::textRect() const {
    return contentsRect().adjusted(margin() + kPadding, 0, -margin() - kPadding, 0);
}

QFont FittingLabel::fittedFont() const {
    QFont f = font();
    // A negative indent counts as none.
    const int room = textRect().width() - std::max(indent(), 0);
    while (f.pointSizeF() > 6.0 && QFontMetrics(f).horizontalAdvance(text()) > room) {
        f.setPointSizeF(f.pointSizeF() - 0.25);
    }
    return f;
}

void FittingLabel::paintEvent(QPaintEvent* e) {
    // Calling QFrame rather than QLabel keeps the label from drawing its text a second time.
    QFrame::paintEvent(e); // background and frame only
    QPainter painter(this);
    painter.setFont(fittedFont());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(textRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

} // namespace tavelin::gui
