#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <optional>

namespace tavelin::test {

// Delivers a real mouse event to a widget, as the window system would: at its centre, or at
// `at` (which may lie outside it: a release after the pointer has left).
inline void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button = Qt::NoButton,
                  Qt::MouseButtons held = Qt::NoButton, std::optional<QPointF> at = {}) {
    const QPointF local = at.value_or(QPointF(w->width() / 2.0, w->height() / 2.0));
    QMouseEvent e(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void hover(QWidget* w) {
    mouse(w, QEvent::MouseMove);
}

inline void press(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, button, button);
}

inline void release(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonRelease, button, Qt::NoButton);
}

// The release of a press after the pointer has left the widget.
inline void releaseOutside(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonRelease, button, Qt::NoButton, QPointF(w->width() + 20.0, -10.0));
}

// A hover, a press and a release in place: a click as a person makes it.
inline void click(QWidget* w) {
    hover(w);
    press(w);
    release(w);
}

} // namespace tavelin::test
