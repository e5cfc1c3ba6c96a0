/*
 * Owns the notification-area icon and its menu, and turns the menu entries and a double click on
 * the icon into signals. The tooltip text and the last notice are kept even while no icon exists,
 * so showSchedule() and notify() may be called at any time. The icon is created only when the tray
 * is available, and at most once. It can be removed and added again. The destructor removes it
 * before deleting the menu it uses.
 */
#include "gui/tray/TrayController.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace tavelin::gui {

TrayController::TrayController(bool available, QObject* parent)
    : QObject(parent), available_(available) {
    // The menu has no parent, and the tray icon does not take ownership of its context menu, so
    // the destructor deletes it.
    menu_ = new QMenu("File");
    menu_->setObjectName("Mnu_File");
    QAction* show = menu_->addAction("Show");
    show->setObjectName("MnuShow");
    QAction* runDue = menu_->addAction("Run due tasks now");
    runDue->setObjectName("MnuRunDue");
    QAction* history = menu_->addAction(kWindowHistory);
    history->setObjectName("MnuWindowHistory");
    connect(history, &QAction::triggered, this, &TrayController::windowHistoryRequested);
    menu_->addSeparator()->setObjectName("MnuBar");
    QAction* exit = menu_->addAction("Exit");
    exit->setObjectName("MnuExit");
    connect(show, &QAction::triggered, this, &TrayController::showRequested);
    connect(exit, &QAction::triggered, this, &TrayController::exitRequested);
    connect(runDue, &QAction::triggered, this, &TrayController::runDueRequested);
}

TrayController::~TrayController() {
    removeTrayIcon();
    delete menu_;
}

void TrayController::addTrayIcon(const QIcon& icon) {
    // A second call while an icon exists does nothing, and neither does any call when the tray is
    // unavailable.
    if (!available_ || icon_ != nullptr) {
        return;
    }
    icon_ = new QSystemTrayIcon(icon, this);
    // The tip stored by an earlier showSchedule() takes effect once the icon appears.
    icon_->setToolTip(toolTip_);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) {
            emit showRequested();
        }
    });
    icon_->show();
}

void TrayController::showSchedule(const QString& lastRun, const QString& nextRun) {
    toolTip_ = "Brenvik - Tavelin\n" + lastRun + "\n" + nextRun;
    if (icon_ != nullptr) {
        icon_->setToolTip(toolTip_);
    }
}

void TrayController::removeTrayIcon() {
    if (icon_ != nullptr) {
        icon_->hide();
        delete icon_;
        icon_ = nullptr;
    }
}

void TrayController::notify(const QString& title, const QString& text) {
    // The notice is recorded and counted even with no icon to show it.
    lastNotice_ = title + ": " + text;
    ++noticeCount_;
    if (icon_ != nullptr) {
        icon_->showMessage(title, text, QSystemTrayIcon::Warning);
    }
}

} // namespace tavelin::gui
