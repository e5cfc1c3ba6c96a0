#pragma once

#include <QPointer>
#include <QWidget>

namespace tavelin::gui {

// The skin's focus mark: a pale-cyan frame around whichever control on `surface` has the
// keyboard focus, so every Tab stop shows where the keys go (a text box, a list, a check
// box and the grid alike). Image buttons draw their own mark. Takes no clicks.
class FocusMark : public QWidget {
    Q_OBJECT
  public:
    explicit FocusMark(QWidget* surface);

    // The control marked now; null when the focus is elsewhere.
    QWidget* marked() const { return target_; }
    // Where the frame is drawn, in the surface's coordinates; empty when nothing is marked.
    QRect frame() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void focusMoved(QWidget* now);

    QPointer<QWidget> target_;
};

} // namespace tavelin::gui
