#pragma once

#include <QObject>
#include <QString>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace tavelin::gui {

// The notification-area icon: tip "Brenvik - Tavelin" with the last run and the next due task,
// menu Show / Run due tasks now / Exit; a double click shows the window, a single click does
// nothing.
class TrayController : public QObject {
    Q_OBJECT
  public:
    TrayController(bool available, QObject* parent = nullptr);
    ~TrayController() override;

    void addTrayIcon(const QIcon& icon);
    void removeTrayIcon();
    // False where the desktop has no notification area: the window must then never hide.
    bool available() const { return available_; }
    void notify(const QString& title, const QString& text);
    const QString& lastNotice() const { return lastNotice_; }
    int noticeCount() const { return noticeCount_; }
    QMenu* menu() const { return menu_; }
    // The tip's second and third lines: the last run (task, time, status) and the next due task.
    void showSchedule(const QString& lastRun, const QString& nextRun);
    const QString& toolTip() const { return toolTip_; }

    // The menu entry, on the tray and on the status line, that opens the window's own history.
    static constexpr const char* kWindowHistory = "History of this window";

  signals:
    void showRequested();
    // The history of the window's own runs was asked for.
    void windowHistoryRequested();
    void exitRequested();
    void runDueRequested();

  private:
    bool available_;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QString lastNotice_;
    QString toolTip_ = "Brenvik - Tavelin";
    int noticeCount_ = 0;
};

} // namespace tavelin::gui
