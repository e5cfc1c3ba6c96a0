#pragma once

#include <QLabel>

namespace tavelin::gui {

// A one-line label that shows its whole text: when the text is wider than the label, it is
// drawn in a smaller size of the label's font (down to 6 points) rather than cut off.
class FittingLabel : public QLabel {
    Q_OBJECT
  public:
    explicit FittingLabel(QWidget* parent = nullptr) : QLabel(parent) {}

    // The font the current text is drawn in, and the room it is drawn in: the label less its
    // frame and a few pixels on each side, so no letter touches the border.
    QFont fittedFont() const;
    QRect textRect() const;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    static constexpr int kPadding = 2;
};

} // namespace tavelin::gui
