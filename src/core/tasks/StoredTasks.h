#pragma once

#include "core/tasks/TaskInterval.h"
#include "core/tasks/TaskRecord.h"
#include "core/tasks/TaskStatus.h"
#include "core/util/Error.h"
#include "core/util/Instant.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavelin {

class SqliteDatabase;

// The table `tasks` of tasks.db, its statements made from TaskColumns. Each write is one part
// of a transaction that TaskStore opens; the reads need none. A name is the database's to keep
// unique: saving one that another task has fails with "Task name already exist!".
class StoredTasks {
  public:
    explicit StoredTasks(SqliteDatabase& db) : db_(&db) {}

    // What a saved task must be; its interval when it is.
    static Result<TaskInterval> check(const TaskRecord& draft);

    Result<std::vector<TaskRecord>> list(const std::string& op);
    Result<std::optional<TaskRecord>> find(const std::string& name, const std::string& op);
    // Not paused, due at or before `now`, earliest first.
    Result<std::vector<TaskRecord>> due(const Instant& now, const std::string& op);
    Result<std::vector<TaskRecord>> onDrive(const std::string& op);
    // Next runs further ahead than `after`.
    Result<std::vector<TaskRecord>> nextAfter(std::int64_t after, const std::string& op);

    Result<void> insert(const TaskRecord& row, const std::string& op);
    // Every column of the task `name` becomes `row`'s (a new name renames it).
    Result<void> update(const std::string& name, const TaskRecord& row, const std::string& op);
    // True when there was such a task.
    Result<bool> remove(const std::string& name, const std::string& op);
    Result<void> setPaused(const std::string& name, bool paused, const std::optional<Instant>& next,
                           const std::string& op);
    Result<bool> isPaused(const std::string& name, const std::string& op);
    // Moves the next run from `due` to `next` only where it still is `due` and the task is not
    // paused. False when it was not.
    Result<bool> moveDue(const std::string& name, const Instant& due, const Instant& next,
                         const std::string& op);
    // Moves the next run from `was` to `next` where it still is `was`. False when it was not.
    Result<bool> moveNext(const std::string& name, const Instant& was, const Instant& next,
                          const std::string& op);
    // Not paused: its next run becomes `now`. False when there is no such task to run.
    Result<bool> makeDue(const std::string& name, const Instant& now, const std::string& op);
    // The drive-away mark. False for an unknown name.
    Result<bool> setDriveAbsent(const std::string& name, bool absent, const std::string& op);
    // The task's side of a run: last and next run (kept by an interval that cannot schedule),
    // status; a non-empty `volume`; `absentMark` (when given) as the drive-away mark.
    // False for an unknown name.
    Result<bool> applyRun(const std::string& name, const Instant& last, const Instant& ended,
                          TaskStatus status, const std::string& volume,
                          std::optional<bool> absentMark, const std::string& op);
    // An interrupted run is owed: the task falls due when it was due, marked interrupted.
    Result<void> owe(const std::string& name, std::int64_t due, const std::string& op);
    // At a scheduler's start: every task but those in `keep` and those that catch up with a
    // next run gets its next run one interval after `now`.
    Result<void> rescheduleAll(const Instant& now, const std::set<std::string>& keep,
                               const std::string& op);

  private:
    template <class... Args>
    Result<std::vector<TaskRecord>> select(const std::string& rest, const std::string& op,
                                           const Args&... args);
    // A failed write of a name another task has becomes "Task name already exist!".
    std::unexpected<Error> saveFailure(const Error& error) const;

    SqliteDatabase* db_;
};

} // namespace tavelin
