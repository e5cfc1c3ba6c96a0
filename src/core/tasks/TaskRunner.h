#pragma once

#include "core/copy/RunOrigin.h"
#include "core/copy/Selection.h"
#include "core/tasks/TaskRunEntry.h"
#include "core/tasks/TaskRunOutcome.h"
#include "core/tasks/TaskStore.h"
#include "core/util/Error.h"

#include <optional>

namespace tavelin {

class Clock;
class CopyEngine;
class RunObserver;
class VolumeIdentity;

// Runs a task with its own stored selection and records the run. Shared by
// `tavelin-cli tasks run`, `tavelin-cli serve` and the window's scheduler.
class TaskRunner {
  public:
    // With `volumes`, a task runs only onto the file system it was saved for, and the volume
    // is remembered after each good run.
    TaskRunner(TaskStore& store, const CopyEngine& engine, const Clock& clock,
               const VolumeIdentity* volumes = nullptr)
        : store_(store), engine_(engine), clock_(clock), volumes_(volumes) {}

    static constexpr const char* kDriveAbsent = "destination drive is not connected";

    // Runs the named task at once (its run row made at the start; its last run becomes now). Every
    // run goes into the task's history with what started it (a TaskRunEntry trigger).
    Result<TaskRunOutcome> runNow(const std::string& name, RunObserver* observer = nullptr,
                                  const std::string& trigger = TaskRunEntry::kManual);

    // Claims a due task and runs it; nothing when another scheduler claimed it first.
    Result<std::optional<TaskRunOutcome>>
    runDue(const TaskRecord& task, RunObserver* observer = nullptr,
           const std::string& trigger = TaskRunEntry::kSchedule);

    // Runs a claimed task and ends its run row (claimed with TaskStore::claimRun): figures,
    // failures, the task's times and status, and (after a good run) its volume.
    Result<TaskRunOutcome> runClaimed(const TaskRecord& task, RunObserver* observer,
                                      const TaskStore::RunClaim& claim, std::int64_t runId);

    // Runs the named task for a change to its source, claimed from `seenNext`: its next run as
    // it stood when the change was seen. A run claimed since (by another scheduler, or an
    // interval run) started after the change and so covers it: nothing is run then. Without
    // `seenNext` (unknown, or an interval that cannot schedule) the run is not claimed.
    Result<std::optional<TaskRunOutcome>> runChange(const std::string& name,
                                                    const std::optional<Instant>& seenNext,
                                                    RunObserver* observer = nullptr);

    // What the task copies, with every option of its record: runs, restores and
    // verifications of a task all take it from here.
    static Selection selectionOf(const TaskRecord& task);

    // Whether a run with this trigger is a person's (who waits for it) or the program's own.
    static RunOrigin originOf(const std::string& trigger);

    // The history row of a finished run.
    static TaskRunEntry entryFor(const TaskRunOutcome& outcome, const std::string& trigger,
                                 const Instant& started);
    // The history row of a run of the window's own selection from `source` (no task's): a run
    // that could not start has that as its one failure.
    static TaskRunEntry windowEntryFor(const Result<RunResult>& run, const std::string& source,
                                       const Instant& started, const Instant& ended);

  private:
    TaskRunOutcome execute(const TaskRecord& task, RunObserver* observer, RunOrigin origin);
    // Claims the run and, when this scheduler won the claim, runs and records it.
    Result<std::optional<TaskRunOutcome>> claimAndRun(const TaskRecord& task, RunObserver* observer,
                                                      const TaskStore::RunClaim& claim);
    // The volume to remember after the run: the current one after a good run, else nothing.
    std::string volumeAfter(const TaskRunOutcome& outcome) const;

    TaskStore& store_;
    const CopyEngine& engine_;
    const Clock& clock_;
    const VolumeIdentity* volumes_;
};

} // namespace tavelin
