#pragma once

#include "core/tasks/DriveWait.h"
#include "core/tasks/ShareWait.h"
#include "core/tasks/TaskRecord.h"
#include "core/tasks/TaskStore.h"
#include "core/util/Error.h"
#include "core/util/Instant.h"

#include <string>
#include <vector>

namespace tavelin {

class VolumeIdentity;

// Which tasks are due, and what made each due: the rules every scheduler shares (the window's
// tick runs the tasks through its own queue and thread, `serve` one after the other). It runs
// nothing itself.
class DuePass {
  public:
    struct DueRun {
        TaskRecord task;
        std::string trigger; // one of TaskRunEntry's triggers
    };

    // Runs missed before `startedAt` are catch-up runs.
    DuePass(const VolumeIdentity* volumes, const Instant& startedAt)
        : driveWait_(volumes), startedAt_(startedAt) {}

    void restart(const Instant& startedAt) { startedAt_ = startedAt; }

    // Every task due at or before `now`, oldest first, each with its trigger. A next run
    // further ahead than one interval (the clock was ahead when it was set) is first brought
    // back to now plus the interval; takeBroughtBack() tells which.
    Result<std::vector<DueRun>> dueNow(TaskStore& store, const Instant& now);
    std::vector<TaskStore::BroughtBack> takeBroughtBack() { return std::move(broughtBack_); }

    // Something was mounted or unmounted: a task whose last run found its drive absent falls
    // due now when the drive is back, so the next pass runs it. Returns how many did.
    Result<int> drivesChanged(TaskStore& store, const Instant& now);

    // Tasks that wait for an unreachable network share; a run it makes due is a catch-up run.
    ShareWait& shareWait() { return shareWait_; }

  private:
    std::string triggerFor(const TaskRecord& task);

    DriveWait driveWait_;
    ShareWait shareWait_;
    Instant startedAt_;
    std::vector<TaskStore::BroughtBack> broughtBack_;
};

} // namespace tavelin
