#pragma once

#include "core/tasks/RunHistory.h"
#include "core/tasks/SqliteDatabase.h"
#include "core/tasks/StoredTasks.h"
#include "core/tasks/TaskFileSchema.h"
#include "core/tasks/TaskRecord.h"
#include "core/tasks/TaskRunEntry.h"
#include "core/util/Error.h"
#include "core/util/Instant.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavelin {

class Clock;

// The scheduled tasks in tasks.db. Every value is bound, every write runs in BEGIN IMMEDIATE,
// and the file is shared safely by the window and `tavelin-cli serve`. Times are instants.
// The store opens and upgrades the file and makes each operation one transaction; the SQL of
// the tasks is StoredTasks', that of their runs RunHistory's.
class TaskStore {
  public:
    // Runs kept per task (and of the window's own); older ones go as new ones come.
    static constexpr int kHistoryPerTask = 1000;

    // A run about to start, taken for this process before anything is copied.
    struct RunClaim {
        std::string trigger; // one of TaskRunEntry's triggers
        Instant started;
        // For a due run: the next run it was due at, moved to `provisionalNext` only where it
        // still stands there (else another scheduler took it, and nothing is claimed).
        std::optional<Instant> due;
        std::optional<Instant> provisionalNext;
    };

    // A next run that lay further ahead than one interval and was brought back.
    struct BroughtBack {
        std::string task;
        Instant was;
        Instant now;
    };

    // Opens the file (created with its table when missing, unless `options` say not to; an
    // older file upgraded in place). SqliteDatabase::kInMemory gives an empty store that
    // touches no file.
    static Result<TaskStore> open(const std::string& path,
                                  const SqliteDatabase::Options& options = {});
    // Tasks this open renamed while upgrading the file: an older file held their name twice.
    const std::vector<TaskFileSchema::Renamed>& renamedOnOpen() const { return renamed_; }

    // Saves a new task; its last run is `now` and its next run `now` plus the interval.
    // Fails with "Task name already exist!", "Please enter or select the update interval!",
    // "Please enter a task name!" (empty or blank), for control characters in the name, and
    // for an empty source or destination.
    Result<TaskRecord> addTask(const TaskRecord& draft, const Instant& now);
    // Saves the task `name` as `draft` (checked as addTask checks a new one); a new name in
    // the draft renames it and its history in the same transaction. Its last run, status and
    // pause stay; a changed interval sets its next run one interval after `now`. Fails with
    // Kind::NotFound ("no task named '…'") and with "Task name already exist!" when the new
    // name is another task's.
    Result<TaskRecord> updateTask(const std::string& name, const TaskRecord& draft,
                                  const Instant& now);
    // Pauses a task (never due, no scheduled, change or drive run; its status stays) or
    // resumes it with its next run one interval after `now`. False for an unknown name.
    Result<bool> setPaused(const std::string& name, bool paused, const Instant& now);
    // True when a task of that name was deleted (its history with it).
    Result<bool> deleteTask(const std::string& name);

    // Takes a run for this process: in one transaction, a due run moves the task's next run
    // (see RunClaim), and the run becomes a history row "Running" with no end, naming this
    // process. The row's id; nothing when the task is gone or another scheduler took it.
    Result<std::optional<std::int64_t>> claimRun(const std::string& name, const RunClaim& claim);
    // Ends a claimed run: its row gets the entry's end, status, figures and failures; the
    // task's last run becomes the claimed due time (the start for a run without one), its
    // next run the end plus the interval, its status `taskStatus`; a non-empty `volume`
    // becomes its destination volume. False when the run or its task no longer exists.
    Result<bool> finishRun(std::int64_t runId, TaskStatus taskStatus, const TaskRunEntry& entry,
                           const std::string& volume = {});
    // Records a run that ended at `now` without a claim (claim and finish in one).
    Result<bool> recordTaskRun(const std::string& name, TaskStatus status, const Instant& now,
                               std::optional<Instant> due = std::nullopt,
                               const std::string& volume = {},
                               const TaskRunEntry* history = nullptr);
    // A run of the window's own selection: a history row of no task. Changes no task.
    Result<void> recordWindowRun(const TaskRunEntry& entry);
    // A restore or verification of the task `entry.task_name` (triggers kRestore, kVerify): a
    // history row of the task that changes nothing else of it (status, last and next run stay).
    // False when there is no such task.
    Result<bool> recordHistoryOnly(const TaskRunEntry& entry);

    // The runs of one task (every run, the window's included, when `name` is empty), newest
    // first, with their kept failures. Fails with Kind::NotFound for a name that is no task.
    Result<std::vector<TaskRunEntry>> history(const std::string& name, int limit);
    // The runs of the window's own selection, newest first.
    Result<std::vector<TaskRunEntry>> windowHistory(int limit);

    // At a scheduler's start: a run left "Running" by a process that has ended becomes
    // "Interrupted" and its task falls due again at the time the run was due (so it runs
    // soon); a task that catches up keeps its next run (one that has passed runs soon); any
    // other task gets its next run one interval after now. Returns the interrupted tasks.
    Result<std::vector<std::string>> rescheduleTasks(const Clock& clock);
    // A next run further ahead of `now` than one interval (a clock that was ahead when it
    // was set) becomes `now` plus the interval.
    Result<std::vector<BroughtBack>> bringBackFarRuns(const Instant& now);
    // The task falls due at `now` (its drive has come back). False for an unknown name.
    Result<bool> makeDue(const std::string& name, const Instant& now);
    // The task's drive was seen away (a task_ondrive task runs on its return). False for an
    // unknown name. Claiming a run clears the mark.
    Result<bool> markDriveAbsent(const std::string& name);
    // Tasks that run when their drive is mounted (task_ondrive), not paused, in saved order.
    Result<std::vector<TaskRecord>> onDriveTasks();
    // Tasks whose last finished run found their drive absent: they wait for it.
    Result<std::vector<std::string>> waitingForDrive();

    Result<std::vector<TaskRecord>> listTasks();
    Result<std::optional<TaskRecord>> findTask(const std::string& name);
    // Tasks whose next run is at or before `now`, earliest first; never one whose interval
    // cannot schedule it.
    Result<std::vector<TaskRecord>> dueTasks(const Instant& now);
    // Takes a due run without recording it: moves the next run from `due` to
    // `provisionalNext` only where it still is `due`. False when another scheduler took it.
    Result<bool> claimDue(const std::string& name, const Instant& due,
                          const Instant& provisionalNext);

    // A number that moves whenever another connection (tavelin-cli, serve) has committed a change
    // to the file; reading it costs no disk access.
    Result<std::int64_t> dataVersion();

    const std::string& path() const { return db_->path(); }
    // False once the file at path() is no longer the one opened (replaced or deleted).
    bool isStillTheFile() const;

  private:
    explicit TaskStore(SqliteDatabase db);
    // The task's side of a run that ended (see StoredTasks::applyRun); its history trimmed.
    Result<bool> endRun(const std::string& name, const Instant& last, const Instant& ended,
                        TaskStatus taskStatus, const std::string& volume,
                        std::optional<bool> absentMark, const std::string& op);
    // Runs `body` inside BEGIN IMMEDIATE ... COMMIT; a failed body rolls back.
    template <class T, class Body> Result<T> inTransaction(const std::string& operation, Body body);

    // Held by pointer: the parts keep its address while the store moves.
    std::unique_ptr<SqliteDatabase> db_;
    StoredTasks tasks_;
    RunHistory history_;
    std::vector<TaskFileSchema::Renamed> renamed_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace tavelin
