#pragma once

#include <QComboBox>

namespace tavelin::gui {

// A drive list: shows the mount point of the chosen volume whole, in a smaller size of its
// font when needed (down to 6 points); a path longer still loses its middle ("/media/…/STICK")
// and the whole path is the box's tooltip.
class DriveBox : public QComboBox {
    Q_OBJECT
  public:
    explicit DriveBox(QWidget* parent = nullptr);

    // The text as drawn and the font it is drawn in.
    QString shownText() const;
    QFont shownFont() const;
    // The room the text has: the edit field between the frame and the arrow.
    QRect textRoom() const;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    // A few pixels so the last letter keeps off the arrow.
    static constexpr int kPadding = 3;
};

} // namespace tavelin::gui
