/*
 * Keeps the Lock and Unlock buttons in one six-picture stack with exactly one picture shown,
 * picked by showFace from the lock state and the face. PictureStack reports pointer moves, presses
 * and releases by picture name. A press sets the Pressed face before emitting toggleRequested, so
 * a setUnlocked called while that signal runs keeps Pressed and shows the Down picture of the new
 * state.
 */
#include "gui/ui/LockPair.h"

#include "gui/ui/Skin.h"

namespace tavelin::gui {

namespace {
// All six names in the stack's order; showFace walks them so every other picture is hidden.
const char* const kPictures[] = {"cmdUnlockNormal", "cmdUnlockDown", "cmdUnlockActive",
                                 "cmdLockActive",   "cmdLockDown",   "cmdLockNormal"};
} // namespace

LockPair::LockPair(QWidget* parent) : PictureStack(parent) {
    setObjectName("cmdLockPair");
    using F = Skin::Face;
    addPicture("cmdUnlockNormal", Skin::button("Unlock", F::Normal));
    addPicture("cmdUnlockDown", Skin::button("Unlock", F::Down));
    addPicture("cmdUnlockActive", Skin::button("Unlock", F::Active));
    addPicture("cmdLockActive", Skin::button("Lock", F::Active));
    addPicture("cmdLockDown", Skin::button("Lock", F::Down));
    addPicture("cmdLockNormal", Skin::button("Lock", F::Normal));
    showFace(Face::Rest);
    connect(this, &PictureStack::moved, this, &LockPair::onMoved);
    connect(this, &PictureStack::pressed, this, &LockPair::onPressed);
    connect(this, &PictureStack::released, this, &LockPair::onReleased);
    acceptKeyboard();
    // A key toggles as a click does; the label follows the new state.
    connect(this, &PictureStack::keyActivated, this, [this] {
        emit toggleRequested();
        showFace(Face::Rest);
        emit releasedUp();
    });
}

void LockPair::showFace(Face face) {
    face_ = face;
    // Unlocked and hovered gives cmdLockActive; locked and at rest gives cmdUnlockNormal.
    const QString shown =
        QString(unlocked_ ? "cmdLock" : "cmdUnlock") + (face == Face::Rest    ? "Normal"
                                                        : face == Face::Hover ? "Active"
                                                                              : "Down");
    for (const char* name : kPictures) {
        setShown(name, shown == name);
    }
}

void LockPair::setUnlocked(bool unlocked) {
    unlocked_ = unlocked;
    showFace(face_);
}

void LockPair::toRest() {
    showFace(Face::Rest);
}

void LockPair::onMoved(const QString& picture) {
    if (!picture.endsWith("Normal")) {
        return;
    }
    showFace(Face::Hover);
    emit hovered();
}

void LockPair::onPressed(const QString& picture) {
    // Only a press on the lit picture counts; the moved signal that PictureStack sends just before
    // a press normally lights it first.
    if (!picture.endsWith("Active")) {
        return;
    }
    showFace(Face::Pressed);
    emit toggleRequested();
}

void LockPair::onReleased(const QString& picture, bool over) {
    // The name is the one captured at press time, the Active picture, although Down is shown now.
    if (!picture.endsWith("Active")) {
        return;
    }
    // Pointer still over: the button of the new state, lit, ready for the next click.
    showFace(over ? Face::Hover : Face::Pressed);
    emit releasedUp();
}

} // namespace tavelin::gui
