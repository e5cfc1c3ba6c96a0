#pragma once

#include "core/tasks/DailyRunTrigger.h"

#include <QObject>

namespace tavelin {
class Clock;
}

namespace tavelin::gui {

class RunController;
class SelectionController;
class TaskController;
struct MainControls;
struct MainState;

// The one-second tick: the two clocks, the update-rate check (a minute rate once a minute, a
// daily time at its day's occurrence), the due tasks, and the hourly grid refresh.
class SchedulerTick : public QObject {
    Q_OBJECT
  public:
    SchedulerTick(MainControls& controls, MainState& state, SelectionController& selection,
                  RunController& runs, TaskController& tasks, const Clock& clock,
                  QObject* parent = nullptr);

    void tick();

  private:
    void intervalChanged();
    void checkDailyTime();

    MainControls& c_;
    MainState& state_;
    SelectionController& selection_;
    RunController& runs_;
    TaskController& tasks_;
    const Clock& clock_;
    DailyRunTrigger daily_;
};

} // namespace tavelin::gui
