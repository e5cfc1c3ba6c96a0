#include "gui/ui/FocusMark.h"

#include "gui/ui/Palette.h"
#include "gui/ui/PictureStack.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace tavelin::gui {

FocusMark::FocusMark(QWidget* surface) : QWidget(surface) {
    setObjectName("FocusMark");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(surface->rect());
    raise();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusMoved(now); });
    focusMoved(QApplication::focusWidget());
}

void FocusMark::focusMoved(QWidget* now) {
    if (target_ != nullptr) {
        target_->removeEventFilter(this);
    }
    // The control on the surface that holds the focus widget (a combo box for its line edit).
    QWidget* control = now;
    while (control != nullptr && control->parentWidget() != parentWidget()) {
        control = control->parentWidget();
    }
    if (control != nullptr && qobject_cast<PictureStack*>(control) != nullptr) {
        control = nullptr;
    }
    target_ = control;
    if (target_ != nullptr) {
        // A control that moves or hides takes its mark along.
        target_->installEventFilter(this);
    }
    update();
}

bool FocusMark::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                               event->type() == QEvent::Hide || event->type() == QEvent::Show)) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

QRect FocusMark::frame() const {
    if (target_ == nullptr || !target_->isVisible()) {
        return {};
    }
    return target_->geometry().adjusted(-3, -3, 2, 2);
}

void FocusMark::paintEvent(QPaintEvent*) {
    const QRect r = frame();
    if (r.isEmpty()) {
        return;
    }
    // Two pixels wide, clear of the control's own border (the amber frame of an unlocked list).
    QPainter p(this);
    p.setPen(QPen(Palette::focusMark(), 1));
    p.drawRect(r);
    p.drawRect(r.adjusted(1, 1, -1, -1));
}

} // namespace tavelin::gui
