#pragma once

#include "gui/ui/MessageBoxes.h"

#include <QDialog>
#include <vector>

class QLabel;

namespace tavelin::gui {

class ImageButton;

// A message box in the window's skin: the dialogs' light frame and background, its title in
// the title strip, an icon drawn in the skin's colours, the text, and its buttons as the same
// image buttons as everywhere else. Enter chooses the button with the focus (at first the
// default one), Escape the one that cancels (Cancel, else No, else a lone OK).
class SkinMessageBox : public QDialog {
    Q_OBJECT
  public:
    SkinMessageBox(QWidget* parent, MessageBoxes::Icon icon, const QString& title,
                   const QString& text, int buttons, int defaultButton = 0);

    // The button chosen (a MessageBoxes::Button); the cancelling one when closed otherwise.
    int chosen() const { return chosen_; }
    // The image button of a MessageBoxes::Button; null when the box has none.
    ImageButton* button(int which) const;
    QLabel* textLabel() const { return text_; }
    void choose(int which);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

  private:
    int escapeButton() const;

    std::vector<std::pair<int, ImageButton*>> buttons_;
    QLabel* text_ = nullptr;
    int default_ = 0;
    int chosen_ = 0;
};

} // namespace tavelin::gui
