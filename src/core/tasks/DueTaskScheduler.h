#pragma once

#include "core/tasks/DuePass.h"
#include "core/tasks/TaskRunOutcome.h"
#include "core/util/Error.h"

#include <functional>

namespace tavelin {

class Clock;
class RunObserver;
class ShareProbe;
class TaskRunner;
class TaskStore;
class VolumeIdentity;

// One pass of the scheduler: every task due at or before now runs once, one after the other,
// each with its own stored selection. A task that falls due during the pass runs on the next.
class DueTaskScheduler {
  public:
    using Report = std::function<void(const TaskRunOutcome&)>;

    DueTaskScheduler(TaskStore& store, TaskRunner& runner, const Clock& clock,
                     const VolumeIdentity* volumes = nullptr);

    // Returns how many runs were made; `stop` ends the pass between two tasks.
    Result<int> runDueTasks(RunObserver* observer, const Report& report,
                            const std::function<bool()>& stop = {});
    // The next runs brought back from too far ahead by the passes since the last call.
    std::vector<TaskStore::BroughtBack> takeBroughtBack() { return due_.takeBroughtBack(); }

    // Something was mounted or unmounted: a task whose last run found its drive absent falls
    // due now when that drive is back, so the next pass runs it. Returns how many.
    Result<int> drivesChanged();
    // Asks the servers of tasks waiting for their network share (each at most every
    // ShareWait::kAskEverySeconds); a task with catch-up whose server answers again falls due
    // now. Returns how many.
    Result<int> sharesBack(const ShareProbe& probe);

  private:
    TaskStore& store_;
    TaskRunner& runner_;
    const Clock& clock_;
    DuePass due_;
};

} // namespace tavelin
