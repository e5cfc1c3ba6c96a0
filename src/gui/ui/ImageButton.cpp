/*
 * A button made of three pictures named after the base name, shown through a PictureStack. It
 * reads its state from the name of the top picture and moves between rest, hover and pressed as
 * the stack reports mouse moves, presses and releases, emitting a signal at each step. skinned()
 * and glyph() build the three faces from the skin and place the button.
 */
#include "gui/ui/ImageButton.h"

#include "gui/ui/Skin.h"

namespace tavelin::gui {

ImageButton::ImageButton(const QString& baseName, const QPixmap& normal, const QPixmap& active,
                         const QPixmap& down, QWidget* parent)
    : PictureStack(parent), base_(baseName) {
    setObjectName(baseName);
    // Stacked Normal, Down, Active from the top, all shown: Normal is what is seen at first.
    addPicture(base_ + "Normal", normal);
    addPicture(base_ + "Down", down);
    addPicture(base_ + "Active", active);
    connect(this, &PictureStack::moved, this, &ImageButton::onMoved);
    connect(this, &PictureStack::pressed, this, &ImageButton::onPressed);
    connect(this, &PictureStack::released, this, &ImageButton::onReleased);
    acceptKeyboard();
    // A key does what a click does: the press, then the release.
    connect(this, &PictureStack::keyActivated, this, [this] {
        emit pressedDown();
        emit releasedUp();
        toRest();
    });
}

ImageButton* ImageButton::skinned(const QString& baseName, const QString& label, const QRect& r,
                                  QWidget* parent) {
    using F = Skin::Face;
    auto* b = new ImageButton(baseName, Skin::button(label, F::Normal, r.width(), r.height()),
                              Skin::button(label, F::Active, r.width(), r.height()),
                              Skin::button(label, F::Down, r.width(), r.height()), parent);
    b->setGeometry(r);
    return b;
}

ImageButton* ImageButton::glyph(const QString& baseName, const QString& glyph, const QRect& r,
                                QWidget* parent) {
    using F = Skin::Face;
    auto* b = new ImageButton(baseName, Skin::glyphButton(glyph, F::Normal, r.width()),
                              Skin::glyphButton(glyph, F::Active, r.width()),
                              Skin::glyphButton(glyph, F::Down, r.width()), parent);
    b->setGeometry(r);
    return b;
}

// Any top picture other than Active or Down counts as rest.
ImageButton::State ImageButton::state() const {
    const QString t = top();
    if (t == base_ + "Active") {
        return State::Hover;
    }
    if (t == base_ + "Down") {
        return State::Pressed;
    }
    return State::Rest;
}

void ImageButton::toRest() {
    setShown(base_ + "Active", false);
    setShown(base_ + "Down", false);
    setShown(base_ + "Normal", true);
}

// Hover begins only from the Normal face, so moving again over Active or Down changes nothing.
void ImageButton::onMoved(const QString& picture) {
    if (picture != base_ + "Normal") {
        return;
    }
    setShown(base_ + "Active", true);
    setShown(base_ + "Down", false);
    setShown(base_ + "Normal", false);
    emit hovered();
}

// A press counts only when Active is on top, so the button must be hovered first.
void ImageButton::onPressed(const QString& picture) {
    if (picture != base_ + "Active") {
        return;
    }
    setShown(base_ + "Active", false);
    setShown(base_ + "Down", true);
    emit pressedDown();
}

// releasedUp is emitted whether or not the pointer is still over the button. The over flag chooses
// only between the hover face and the rest face.
void ImageButton::onReleased(const QString& picture, bool over) {
    if (picture != base_ + "Active") {
        return;
    }
    setShown(base_ + "Down", false);
    if (over) {
        setShown(base_ + "Active", true);
        setShown(base_ + "Normal", false);
    } else {
        setShown(base_ + "Normal", true);
    }
    emit releasedUp();
}

} // namespace tavelin::gui
