/*
 * Drives the window's periodic work from Timer1. Each timeout writes the two clock boxes, checks
 * the daily update-rate time, runs due tasks and refreshes the task grid when the hour text moves
 * on. The minute-rate check is hooked to txtTimer's textChanged instead, so writing the clock text
 * in tick is what runs intervalChanged. Both checks start a copy only while the selection is
 * locked.
 */
#include "gui/scheduler/SchedulerTick.h"

#include "core/tasks/UpdateRates.h"
#include "core/util/Clock.h"
#include "gui/run/RunController.h"
#include "gui/selection/MainState.h"
#include "gui/selection/SelectionController.h"
#include "gui/tasks/TaskController.h"
#include "gui/ui/MainControls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

namespace tavelin::gui {

SchedulerTick::SchedulerTick(MainControls& controls, MainState& state,
                             SelectionController& selection, RunController& runs,
                             TaskController& tasks, const Clock& clock, QObject* parent)
    : QObject(parent), c_(controls), state_(state), selection_(selection), runs_(runs),
      tasks_(tasks), clock_(clock), daily_(clock) {
    connect(c_.Timer1, &QTimer::timeout, this, &SchedulerTick::tick);
    connect(c_.txtTimer, &QLineEdit::textChanged, this, &SchedulerTick::intervalChanged);
}

void SchedulerTick::tick() {
    // Writing the clock text changes txtTimer, which fires intervalChanged, so the minute check
    // runs here, ahead of the daily one.
    c_.txtTimer->setText(QString::fromStdString(clock_.now().clockText()));
    c_.txtTimer2->setText(QString::fromStdString(clock_.now().display()));
    checkDailyTime();
    tasks_.runDueTasks();
    const QString hour = QString::fromStdString(clock_.now().hourText());
    // lastHour is seeded at start-up, so the grid is rebuilt only when the hour text changes, not
    // on every tick.
    if (hour != state_.lastHour) {
        state_.lastHour = hour;
        tasks_.refreshTaskGrid();
    }
}

void SchedulerTick::intervalChanged() {
    if (!selection_.isLocked()) {
        return;
    }
    if (UpdateRates::isRunMinute(c_.cboUpdateRate->currentText().toStdString(),
                                 c_.txtTimer->text().toStdString())) {
        runs_.runCopy();
    }
}

void SchedulerTick::checkDailyTime() {
    // Asked on every tick, locked or not, so that an occurrence passed while unlocked is spent.
    if (daily_.fires(c_.cboUpdateRate->currentText().toStdString()) && selection_.isLocked()) {
        runs_.runCopy();
    }
}

} // namespace tavelin::gui
