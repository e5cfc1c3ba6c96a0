#pragma once

#include "gui/ui/PictureStack.h"

namespace tavelin::gui {

// The Lock and Unlock buttons sharing one rectangle. Which of the two is shown follows the
// lock state alone (Lock on an unlocked selection, Unlock on a locked one), whatever moved it:
// a click, a key or code. A press asks for the toggle and shows the pressed picture of the
// button that matches the new state.
class LockPair : public PictureStack {
    Q_OBJECT
  public:
    enum class Face { Rest, Hover, Pressed };

    explicit LockPair(QWidget* parent = nullptr);

    // The selection's state; the face (rest, hover, pressed) stays as it is.
    void setUnlocked(bool unlocked);
    bool unlocked() const { return unlocked_; }
    Face face() const { return face_; }
    void toRest();

  signals:
    void hovered();
    void toggleRequested();
    void releasedUp();

  private:
    void onMoved(const QString& picture);
    void onPressed(const QString& picture);
    void onReleased(const QString& picture, bool over);
    // The one place that sets the six pictures: the button of the state, in the face.
    void showFace(Face face);

    bool unlocked_ = false;
    Face face_ = Face::Rest;
};

} // namespace tavelin::gui
