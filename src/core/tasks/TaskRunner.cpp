/*
 * Runs a stored task through the copy engine and records it in the store. A run is first claimed
 * with claimRun, which yields a run id or nothing. execute then copies, entryFor turns the outcome
 * into a history row, and finishRun closes the row with the status and the volume to remember.
 * runNow, runDue and runChange differ mainly in the claim they build: a manual claim has no due
 * time, while a due run's claim, and a change run's when an interval and a seen next run exist,
 * carry both a due time and a provisional next run.
 */
#include "core/tasks/TaskRunner.h"

#include "core/copy/CopyEngine.h"
#include "core/tasks/DriveWait.h"
#include "core/tasks/TaskInterval.h"
#include "core/tasks/TaskStore.h"
#include "core/util/Clock.h"

#include <algorithm>

namespace tavelin {

std::string TaskRunner::volumeAfter(const TaskRunOutcome& outcome) const {
    // An Ok outcome gives the volume the task's destination is on now; any other outcome gives an
    // empty string, so only a good run updates what is remembered.
    return outcome.ok() ? DriveWait::volumeOf(volumes_, outcome.task) : std::string();
}

RunOrigin TaskRunner::originOf(const std::string& trigger) {
    // The four program-started triggers count as Background; manual, restore, verify, window and
    // any unknown trigger fall to Person.
    for (const char* background : {TaskRunEntry::kSchedule, TaskRunEntry::kCatchUp,
                                   TaskRunEntry::kChange, TaskRunEntry::kDrive}) {
        if (trigger == background) {
            return RunOrigin::Background;
        }
    }
    return RunOrigin::Person;
}

Selection TaskRunner::selectionOf(const TaskRecord& task) {
    return Selection{
        .sourceRoot = task.task_source,
        .destinationRoot = task.task_destination,
        .pattern = task.task_filetypes,
        .subfolders = task.task_subfolders,
        .typedDestination = task.task_uncpath,
        .keepVersions = task.task_keepversions,
        .versionsDays = task.task_versionsdays,
        .limitRate = task.task_limit_rate,
        .credentialsFile = task.task_credentials,
        .exclude = task.task_exclude,
    };
}

TaskRunOutcome TaskRunner::execute(const TaskRecord& task, RunObserver* observer,
                                   RunOrigin origin) {
    const Selection selection = selectionOf(task);
    TaskRunOutcome outcome;
    outcome.task = task;
    // Another file system where the task's drive should be (an empty mount point on the root
    // disk, most often): nothing is written.
    if (!task.task_volume.empty() && volumes_ != nullptr && !task.task_uncpath &&
        DriveWait::volumeOf(volumes_, task) != task.task_volume) {
        // The check is skipped when the task has no saved volume, when no VolumeIdentity was
        // given, or for a typed network destination; a mismatch ends the run here with `run` left
        // empty, so entryFor records zero figures.
        outcome.status = TaskStatus::Failed;
        outcome.firstFailure = kDriveAbsent;
        outcome.driveAbsent = true;
        outcome.finishedAt = clock_.instant();
        return outcome;
    }
    auto run = engine_.runCopy(selection, observer, RunMode::Copy, origin);
    if (run) {
        outcome.run = std::move(*run);
        outcome.status = outcome.run.succeeded() ? TaskStatus::Ok : TaskStatus::Failed;
        // firstFailure prefers the first per-file reason; only a stopped run without failures gets
        // the stop notice, and otherwise it stays empty.
        if (!outcome.run.failures.empty()) {
            outcome.firstFailure = outcome.run.failures.front().reason;
        } else if (outcome.run.stopped) {
            outcome.firstFailure = "the run was stopped before the end";
        }
    } else {
        outcome.status = TaskStatus::Failed;
        outcome.firstFailure = run.error().message;
        // Its network share did not answer: nothing was written, and it waits for the share
        // as a task waits for its drive.
        outcome.driveAbsent = run.error().kind == Error::Kind::Unreachable;
    }
    outcome.finishedAt = clock_.instant();
    return outcome;
}

TaskRunEntry TaskRunner::entryFor(const TaskRunOutcome& o, const std::string& trigger,
                                  const Instant& started) {
    TaskRunEntry e;
    e.task_name = o.task.task_name;
    e.trigger = trigger;
    e.started = started;
    e.ended = o.finishedAt;
    // A stopped run is recorded as Stopped whatever execute decided, so the task's status passed
    // to finishRun and the history row's status can differ.
    e.status = o.run.stopped ? TaskStatus::Stopped : o.status;
    e.driveAbsent = o.driveAbsent;
    e.scanned = o.run.totals.totalFiles;
    e.copied = o.run.counters.filesCopied;
    e.bytes = o.run.counters.bytesCopied;
    e.failed = static_cast<std::int64_t>(o.run.failures.size());
    // At most kMaxErrors failures are copied while `failed` keeps the full count; e.g. 250
    // failures give failed = 250 and 100 entries.
    const std::size_t kept = std::min(o.run.failures.size(), TaskRunEntry::kMaxErrors);
    e.errors.assign(o.run.failures.begin(),
                    o.run.failures.begin() + static_cast<std::ptrdiff_t>(kept));
    if (!o.ok() && !o.run.stopped && o.run.failures.empty()) {
        // The run could not start at all: that is its one failure.
        e.failed = 1;
        // The failure is filed under the destination when the drive or share was absent, otherwise
        // under the source, with firstFailure as its reason.
        e.errors.push_back(FileFailure{o.driveAbsent ? o.task.task_destination : o.task.task_source,
                                       o.firstFailure});
    }
    return e;
}

TaskRunEntry TaskRunner::windowEntryFor(const Result<RunResult>& run, const std::string& source,
                                        const Instant& started, const Instant& ended) {
    TaskRunEntry e;
    e.window = true;
    e.trigger = TaskRunEntry::kWindow;
    e.started = started;
    e.ended = ended;
    // An engine error means nothing ran: the figures stay zero and the error message becomes the
    // one failure, filed under `source`.
    if (!run) {
        e.status = TaskStatus::Failed;
        e.failed = 1;
        e.errors.push_back(FileFailure{source, run.error().message});
        return e;
    }
    // Stopped wins over failures, so a stopped run with failures is Stopped; when not stopped, any
    // failure makes it Failed.
    e.status = run->stopped            ? TaskStatus::Stopped
               : run->failures.empty() ? TaskStatus::Ok
                                       : TaskStatus::Failed;
    e.scanned = run->totals.totalFiles;
    e.copied = run->counters.filesCopied;
    e.bytes = run->counters.bytesCopied;
    e.failed = static_cast<std::int64_t>(run->failures.size());
    const std::size_t kept = std::min(run->failures.size(), TaskRunEntry::kMaxErrors);
    e.errors.assign(run->failures.begin(),
                    run->failures.begin() + static_cast<std::ptrdiff_t>(kept));
    return e;
}

Result<TaskRunOutcome> TaskRunner::runNow(const std::string& name, RunObserver* observer,
                                          const std::string& trigger) {
    auto found = store_.findTask(name);
    if (!found) {
        return std::unexpected(found.error());
    }
    if (!*found) {
        return fail("no task named '" + name + "'", Error::Kind::NotFound);
    }
    // Unlike runDue's claim, this one names no due time and no provisional next run.
    const TaskStore::RunClaim claim{trigger, clock_.instant(), std::nullopt, std::nullopt};
    auto claimed = store_.claimRun(name, claim);
    if (!claimed) {
        return std::unexpected(claimed.error());
    }
    // runNow reports a claim that yields no run id the same way as a missing task.
    if (!*claimed) {
        return fail("no task named '" + name + "'", Error::Kind::NotFound);
    }
    return runClaimed(**found, observer, claim, **claimed);
}

Result<TaskRunOutcome> TaskRunner::runClaimed(const TaskRecord& task, RunObserver* observer,
                                              const TaskStore::RunClaim& claim,
                                              std::int64_t runId) {
    // The trigger decides the origin passed to the engine, and the claim's start time, not the
    // end, becomes the history row's start.
    auto outcome = execute(task, observer, originOf(claim.trigger));
    const TaskRunEntry entry = entryFor(outcome, claim.trigger, claim.started);
    // The run row is closed only after the copy; if finishRun fails, the copy has happened but the
    // error is returned instead of the outcome.
    if (auto ok = store_.finishRun(runId, outcome.status, entry, volumeAfter(outcome)); !ok) {
        return std::unexpected(ok.error());
    }
    return outcome;
}

Result<std::optional<TaskRunOutcome>> TaskRunner::claimAndRun(const TaskRecord& task,
                                                              RunObserver* observer,
                                                              const TaskStore::RunClaim& claim) {
    auto claimed = store_.claimRun(task.task_name, claim);
    if (!claimed) {
        return std::unexpected(claimed.error());
    }
    if (!*claimed) {
        return std::optional<TaskRunOutcome>();
    }
    auto outcome = runClaimed(task, observer, claim, **claimed);
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    return std::optional<TaskRunOutcome>(std::move(*outcome));
}

Result<std::optional<TaskRunOutcome>>
TaskRunner::runDue(const TaskRecord& task, RunObserver* observer, const std::string& trigger) {
    const auto interval = TaskInterval::parse(task.task_interval);
    // A task whose interval does not parse, or that has no next run, is never run on this path.
    if (!interval || !task.task_nextdate) {
        return std::optional<TaskRunOutcome>();
    }
    // Claimed with a provisional next run and a "Running" row: a crash mid-run leaves the task
    // scheduled, and the next start finds the run interrupted and makes it up.
    const Instant now = clock_.instant();
    // The claim carries the next run the caller saw as its due time, so schedulers holding the
    // same record compete for one claim; e.g. interval 01:30 at 10:00 gives a provisional next run
    // of 11:30.
    return claimAndRun(task, observer,
                       {trigger, now, task.task_nextdate, interval->nextRunTime(now)});
}

Result<std::optional<TaskRunOutcome>> TaskRunner::runChange(const std::string& name,
                                                            const std::optional<Instant>& seenNext,
                                                            RunObserver* observer) {
    // The task is read again by name, so a change run uses the task's options as they stand now.
    auto found = store_.findTask(name);
    if (!found) {
        return std::unexpected(found.error());
    }
    if (!*found) {
        return std::optional<TaskRunOutcome>(); // removed since
    }
    const TaskRecord& task = **found;
    const Instant now = clock_.instant();
    TaskStore::RunClaim claim{TaskRunEntry::kChange, now, std::nullopt, std::nullopt};
    if (const auto interval = TaskInterval::parse(task.task_interval); interval && seenNext) {
        // The same claim as a due run's, so two schedulers seeing one change run it once.
        claim.due = seenNext;
        claim.provisionalNext = interval->nextRunTime(now);
    }
    return claimAndRun(task, observer, claim);
}

} // namespace tavelin
