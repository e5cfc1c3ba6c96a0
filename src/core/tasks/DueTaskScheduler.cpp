/*
 * Runs one scheduler pass. The DuePass picks the due tasks and their triggers at the clock's
 * current instant, and TaskRunner runs them in that order on this thread. Drive and share changes
 * only make tasks due in the store, so the next pass runs them. The clock reading taken at
 * construction decides which missed runs count as catch-up.
 */
#include "core/tasks/DueTaskScheduler.h"

#include "core/tasks/TaskRunner.h"
#include "core/tasks/TaskStore.h"
#include "core/util/Clock.h"

namespace tavelin {

DueTaskScheduler::DueTaskScheduler(TaskStore& store, TaskRunner& runner, const Clock& clock,
                                   const VolumeIdentity* volumes)
    : store_(store), runner_(runner), clock_(clock), due_(volumes, clock.instant()) {}

Result<int> DueTaskScheduler::runDueTasks(RunObserver* observer, const Report& report,
                                          const std::function<bool()>& stop) {
    auto due = due_.dueNow(store_, clock_.instant());
    if (!due) {
        return std::unexpected(due.error());
    }
    int runs = 0;
    for (const auto& [task, trigger] : *due) {
        // A stop request is checked before each task, so a run already started finishes.
        if (stop && stop()) {
            break;
        }
        auto outcome = runner_.runDue(task, observer, trigger);
        if (!outcome) {
            return std::unexpected(outcome.error());
        }
        // An empty outcome means the runner made no run; only a made run is counted and reported.
        if (*outcome) {
            ++runs;
            if (report) {
                report(**outcome);
            }
        }
    }
    return runs;
}

Result<int> DueTaskScheduler::drivesChanged() {
    return due_.drivesChanged(store_, clock_.instant());
}

Result<int> DueTaskScheduler::sharesBack(const ShareProbe& probe) {
    return due_.shareWait().check(store_, probe, clock_.instant());
}

} // namespace tavelin
