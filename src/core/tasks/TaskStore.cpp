/*
 * Implements TaskStore by running each write through inTransaction, which rejects a read-only
 * file, opens a transaction, runs the body and commits only when the body succeeds. Task rows go
 * through tasks_ and run rows through history_, and both work on the one database that db_ owns. A
 * scheduled run is either claimed with claimRun and ended with finishRun, or recorded in one step
 * with recordTaskRun. Both paths end in endRun whenever their task still exists, and endRun
 * updates the task and trims its history to kHistoryPerTask rows. open records the file's device
 * and inode for isStillTheFile and upgrades the schema before it returns the store.
 */
#include "core/tasks/TaskStore.h"

#include "core/tasks/SqliteTransaction.h"
#include "core/tasks/TaskFileSchema.h"
#include "core/tasks/TaskInterval.h"
#include "core/util/Clock.h"
#include "core/util/ProcessIdentity.h"

#include <set>
#include <sys/stat.h>
#include <utility>

namespace tavelin {

// The database moves to the heap before tasks_ and history_ take a reference to it; db_ is
// declared first, so it is ready when they are constructed.
TaskStore::TaskStore(SqliteDatabase db)
    : db_(std::make_unique<SqliteDatabase>(std::move(db))), tasks_(*db_), history_(*db_) {}

template <class T, class Body>
Result<T> TaskStore::inTransaction(const std::string& operation, Body body) {
    // This fails before any transaction begins, with Kind::Database and the file's path in the
    // message, so the body never runs.
    if (db_->readOnly()) {
        return fail(operation + " '" + db_->path() +
                        "': the file or its folder is read-only for you (it can be listed, not "
                        "changed)",
                    Error::Kind::Database);
    }
    // When begin fails, its error is returned and the body is never called.
    auto tx = SqliteTransaction::begin(*db_, operation);
    if (!tx) {
        return std::unexpected(tx.error());
    }
    // Commit happens only after a successful body; a failed commit replaces the body's value with
    // the commit error, so a caller never gets a result that was not saved.
    Result<T> result = body();
    if (result) {
        if (auto ok = tx->commit(); !ok) {
            return std::unexpected(ok.error());
        }
    }
    return result; // a failure rolls back when the transaction goes out of scope
}

Result<TaskStore> TaskStore::open(const std::string& path, const SqliteDatabase::Options& options) {
    auto db = SqliteDatabase::open(path, options);
    if (!db) {
        return std::unexpected(db.error());
    }
    TaskStore store(std::move(*db));
    // If stat fails, device_ and inode_ stay 0, and isStillTheFile compares the path against those
    // zeros.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        store.device_ = st.st_dev;
        store.inode_ = st.st_ino;
    }
    // The upgrade runs once the store owns the database; its list of renamed tasks is kept for
    // renamedOnOpen, and an upgrade failure discards the whole store.
    auto renamed = TaskFileSchema::upgrade(*store.db_);
    if (!renamed) {
        return std::unexpected(renamed.error());
    }
    store.renamed_ = std::move(*renamed);
    return store;
}

bool TaskStore::isStillTheFile() const {
    struct stat st {};
    // True only while the path can still be stat'ed and shows the same device and inode as at
    // open; a different file at the same path differs in one of them.
    return ::stat(db_->path().c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

Result<std::int64_t> TaskStore::dataVersion() {
    auto version = db_->query<std::int64_t>("PRAGMA data_version", "cannot read task database",
                                            [](const SqliteStatement& s) { return s.integer(0); });
    if (!version) {
        return std::unexpected(version.error());
    }
    // An empty result counts as version 0, not as a failure.
    return version->empty() ? 0 : version->front();
}

// The tasks.

Result<std::vector<TaskRecord>> TaskStore::listTasks() {
    // These readers forward to tasks_ with the start of their error message and open no
    // transaction.
    return tasks_.list("cannot list tasks in");
}

Result<std::optional<TaskRecord>> TaskStore::findTask(const std::string& name) {
    return tasks_.find(name, "cannot find task in");
}

Result<std::vector<TaskRecord>> TaskStore::dueTasks(const Instant& now) {
    return tasks_.due(now, "cannot read due tasks from");
}

Result<std::vector<TaskRecord>> TaskStore::onDriveTasks() {
    return tasks_.onDrive("cannot read tasks from");
}

Result<TaskRecord> TaskStore::addTask(const TaskRecord& draft, const Instant& now) {
    // The draft is checked before the transaction, so a bad draft never takes the write lock;
    // check returns the parsed interval, which gives both the stored text and the next run.
    const auto interval = StoredTasks::check(draft);
    if (!interval) {
        return std::unexpected(interval.error());
    }
    const std::string op = "cannot save task in";
    return inTransaction<TaskRecord>(op, [&]() -> Result<TaskRecord> {
        // Fields the user cannot set are overwritten; at now 10:00 with interval "00:15", the last
        // run is 10:00 and the next run 10:15.
        TaskRecord row = draft;
        row.task_interval = interval->text();
        row.task_lastdate = now;
        row.task_nextdate = interval->nextRunTime(now);
        row.task_success = TaskStatus::NotRun;
        row.task_paused = false;
        row.task_driveabsent = false;
        if (auto ok = tasks_.insert(row, op); !ok) {
            return std::unexpected(ok.error());
        }
        return row;
    });
}

Result<TaskRecord> TaskStore::updateTask(const std::string& name, const TaskRecord& draft,
                                         const Instant& now) {
    const auto interval = StoredTasks::check(draft);
    if (!interval) {
        return std::unexpected(interval.error());
    }
    const std::string op = "cannot save task in";
    return inTransaction<TaskRecord>(op, [&]() -> Result<TaskRecord> {
        // The find runs inside the transaction, so the row that is read is the same row that gets
        // updated.
        auto found = tasks_.find(name, op);
        if (!found) {
            return std::unexpected(found.error());
        }
        if (!*found) {
            return fail("no task named '" + name + "'", Error::Kind::NotFound);
        }
        const TaskRecord& was = **found;
        // Its runs so far and its pause stay; a new interval counts from now, as a new task's.
        TaskRecord row = draft;
        row.task_interval = interval->text();
        row.task_lastdate = was.task_lastdate;
        row.task_success = was.task_success;
        row.task_paused = was.task_paused;
        row.task_driveabsent = was.task_driveabsent;
        // The interval's stored text is compared; changing "00:15" to "01:00" at 14:00 gives a
        // next run of 15:00, while the same text keeps the old next run.
        row.task_nextdate =
            row.task_interval == was.task_interval ? was.task_nextdate : interval->nextRunTime(now);
        if (auto ok = tasks_.update(name, row, op); !ok) {
            return std::unexpected(ok.error());
        }
        // The history is renamed only for a new name and in the same transaction, so a failure
        // here also rolls back the task update.
        if (row.task_name != name) {
            // The history goes with the task; a run still going ends under the new name too.
            if (auto ok = history_.rename(name, row.task_name, op); !ok) {
                return std::unexpected(ok.error());
            }
        }
        return row;
    });
}

Result<bool> TaskStore::setPaused(const std::string& name, bool paused, const Instant& now) {
    const std::string op = paused ? "cannot pause task in" : "cannot resume task in";
    return inTransaction<bool>(op, [&]() -> Result<bool> {
        auto found = tasks_.find(name, op);
        if (!found) {
            return std::unexpected(found.error());
        }
        if (!*found) {
            // An unknown name is false, not an error; the body succeeded, so the unchanged
            // transaction commits.
            return false;
        }
        if ((*found)->task_paused == paused) {
            return true; // nothing to change: a resumed task keeps its next run
        }
        // Resuming makes no run owed for the paused time: the next one is an interval away.
        std::optional<Instant> next;
        // next stays empty when pausing or when the stored interval does not parse; resuming at
        // 14:20 with "01:00" gives 15:20.
        if (const auto interval = TaskInterval::parse((*found)->task_interval);
            !paused && interval) {
            next = interval->nextRunTime(now);
        }
        if (auto ok = tasks_.setPaused(name, paused, next, op); !ok) {
            return std::unexpected(ok.error());
        }
        return true;
    });
}

Result<bool> TaskStore::deleteTask(const std::string& name) {
    const std::string op = "cannot delete task from";
    return inTransaction<bool>(op, [&]() -> Result<bool> {
        // A failed or false removal returns as it is. Otherwise keepNewest with 0 drops every
        // history row under that name.
        auto deleted = tasks_.remove(name, op);
        if (!deleted) {
            return deleted;
        }
        if (auto ok = history_.keepNewest(name, 0, op); !ok) {
            return std::unexpected(ok.error());
        }
        return deleted;
    });
}

Result<std::vector<TaskStore::BroughtBack>> TaskStore::bringBackFarRuns(const Instant& now) {
    const std::string op = "cannot reschedule tasks in";
    // A next run is set at most one interval ahead; a minute more allows for a slow run.
    constexpr std::int64_t kSlack = 60;
    using List = std::vector<BroughtBack>;
    // Candidates are read outside any transaction. With now 12:00 and interval "00:15" the limit
    // is 12:16: a next run of 12:20 comes back to 12:15, while 12:16 stays.
    auto far = tasks_.nextAfter(now.seconds + kSlack, op);
    if (!far) {
        return std::unexpected(far.error());
    }
    List found;
    for (const auto& t : *far) {
        const auto interval = TaskInterval::parse(t.task_interval);
        if (interval && t.task_nextdate->seconds > now.seconds + interval->seconds() + kSlack) {
            found.push_back({t.task_name, *t.task_nextdate, interval->nextRunTime(now)});
        }
    }
    // With nothing found, no transaction is opened, so a read-only file still succeeds here.
    if (found.empty()) {
        return found;
    }
    // moveNext gets the next run each task was read with; a task it reports as not moved is left
    // out of the returned list.
    return inTransaction<List>(op, [&]() -> Result<List> {
        List done;
        for (const auto& b : found) {
            auto moved = tasks_.moveNext(b.task, b.was, b.now, op);
            if (!moved) {
                return std::unexpected(moved.error());
            }
            if (*moved) {
                done.push_back(b);
            }
        }
        return done;
    });
}

Result<bool> TaskStore::makeDue(const std::string& name, const Instant& now) {
    const std::string op = "cannot schedule a task in";
    // These one-call writes still go through inTransaction for the read-only check and the write
    // lock.
    return inTransaction<bool>(op, [&] { return tasks_.makeDue(name, now, op); });
}

Result<bool> TaskStore::markDriveAbsent(const std::string& name) {
    const std::string op = "cannot mark a task's drive as away in";
    return inTransaction<bool>(op, [&] { return tasks_.setDriveAbsent(name, true, op); });
}

Result<bool> TaskStore::claimDue(const std::string& name, const Instant& due,
                                 const Instant& provisionalNext) {
    const std::string op = "cannot claim a due task in";
    return inTransaction<bool>(op, [&] { return tasks_.moveDue(name, due, provisionalNext, op); });
}

// The runs.

Result<std::optional<std::int64_t>> TaskStore::claimRun(const std::string& name,
                                                        const RunClaim& claim) {
    const std::string op = "cannot claim a run of a task in";
    using Claimed = std::optional<std::int64_t>;
    return inTransaction<Claimed>(op, [&]() -> Result<Claimed> {
        // A paused task runs only when a person asks for it.
        if (claim.trigger != TaskRunEntry::kManual) {
            auto paused = tasks_.isPaused(name, op);
            if (!paused) {
                return std::unexpected(paused.error());
            }
            if (*paused) {
                return Claimed();
            }
        }
        // When there is no provisionalNext, the due time itself is passed; moveDue still reports
        // false when the task was taken, and then nothing is claimed.
        if (claim.due) {
            auto won =
                tasks_.moveDue(name, *claim.due, claim.provisionalNext.value_or(*claim.due), op);
            if (!won) {
                return std::unexpected(won.error());
            }
            if (!*won) {
                return Claimed();
            }
        }
        // This run is the one the drive's return owed; seen away again, the mark comes back.
        auto seen = tasks_.setDriveAbsent(name, false, op);
        if (!seen) {
            return std::unexpected(seen.error());
        }
        if (!*seen) {
            return Claimed(); // no such task
        }
        TaskRunEntry running;
        running.task_name = name;
        running.trigger = claim.trigger;
        running.started = claim.started;
        running.status = TaskStatus::Running;
        // A change run takes the next run away from others but was not that run: its last
        // run is its start.
        const bool dueRun = claim.trigger != TaskRunEntry::kChange;
        // The row names the current process, which is what rescheduleTasks' markInterrupted later
        // checks against ended processes.
        auto id = history_.add(running, dueRun ? claim.due : std::nullopt,
                               ProcessIdentity::current(), op);
        if (!id) {
            return std::unexpected(id.error());
        }
        return Claimed(*id);
    });
}

Result<bool> TaskStore::endRun(const std::string& name, const Instant& last, const Instant& ended,
                               TaskStatus taskStatus, const std::string& volume,
                               std::optional<bool> absentMark, const std::string& op) {
    // This is called only inside the transactions of finishRun and recordTaskRun; a failure or a
    // missing task returns before the history is trimmed.
    auto applied = tasks_.applyRun(name, last, ended, taskStatus, volume, absentMark, op);
    if (!applied || !*applied) {
        return applied;
    }
    if (auto ok = history_.keepNewest(name, kHistoryPerTask, op); !ok) {
        return std::unexpected(ok.error());
    }
    return true;
}

Result<bool> TaskStore::finishRun(std::int64_t runId, TaskStatus taskStatus, const TaskRunEntry& e,
                                  const std::string& volume) {
    const std::string op = "cannot record the run of a task in";
    return inTransaction<bool>(op, [&]() -> Result<bool> {
        // end gives the run's task and last time, or nothing when the run is gone.
        auto run = history_.end(runId, e, op);
        if (!run) {
            return std::unexpected(run.error());
        }
        if (!*run) {
            return false; // its task was deleted meanwhile
        }
        // The claim cleared the mark; a run that found the drive away sets it again.
        return endRun((*run)->task, (*run)->last, e.ended.value_or((*run)->last), taskStatus,
                      volume, e.driveAbsent ? std::optional<bool>(true) : std::nullopt, op);
    });
}

Result<bool> TaskStore::recordTaskRun(const std::string& name, TaskStatus status,
                                      const Instant& now, std::optional<Instant> due,
                                      const std::string& volume, const TaskRunEntry* history) {
    const std::string op = "cannot record the run of a task in";
    return inTransaction<bool>(op, [&]() -> Result<bool> {
        auto task = tasks_.find(name, op);
        if (!task) {
            return std::unexpected(task.error());
        }
        if (!*task) {
            return false; // deleted meanwhile: nothing to record
        }
        // Order of choice: the explicit due, then the task's stored next run, then now; with no
        // due and a next run of 09:00, the last run is 09:00.
        const Instant last = due ? *due : (*task)->task_nextdate.value_or(now);
        // The copied entry takes this task's name and is never a window row, whatever the given
        // entry holds.
        if (history != nullptr) {
            TaskRunEntry entry = *history;
            entry.task_name = name;
            entry.window = false;
            if (auto id = history_.add(entry, last, {}, op); !id) {
                return std::unexpected(id.error());
            }
        }
        // Unlike finishRun, this passes a set value: false when there is no history or the drive
        // was present.
        return endRun(name, last, now, status, volume, history != nullptr && history->driveAbsent,
                      op);
    });
}

Result<void> TaskStore::recordWindowRun(const TaskRunEntry& e) {
    const std::string op = "cannot record the run of the window in";
    return inTransaction<void>(op, [&]() -> Result<void> {
        TaskRunEntry entry = e;
        entry.window = true;
        if (auto id = history_.add(entry, std::nullopt, {}, op); !id) {
            return std::unexpected(id.error());
        }
        // The window's rows are trimmed to kHistoryPerTask under the empty name, as a task's rows
        // are under its own name.
        return history_.keepNewest({}, kHistoryPerTask, op);
    });
}

Result<bool> TaskStore::recordHistoryOnly(const TaskRunEntry& e) {
    // The error message names the entry's trigger.
    const std::string op = "cannot record the " + e.trigger + " of the task in";
    return inTransaction<bool>(op, [&]() -> Result<bool> {
        auto task = tasks_.find(e.task_name, op);
        if (!task) {
            return std::unexpected(task.error());
        }
        if (!*task) {
            return false;
        }
        TaskRunEntry entry = e;
        entry.window = false;
        if (auto id = history_.add(entry, std::nullopt, {}, op); !id) {
            return std::unexpected(id.error());
        }
        if (auto ok = history_.keepNewest(e.task_name, kHistoryPerTask, op); !ok) {
            return std::unexpected(ok.error());
        }
        return true;
    });
}

Result<std::vector<TaskRunEntry>> TaskStore::history(const std::string& name, int limit) {
    const std::string op = "cannot read the run history from";
    // An empty name reads every run without a task check; a named read checks the task first, so
    // an unknown name fails with NotFound instead of giving an empty list.
    if (name.empty()) {
        return history_.read({}, false, limit, op);
    }
    auto task = tasks_.find(name, op);
    if (!task) {
        return std::unexpected(task.error());
    }
    if (!*task) {
        return fail("no task named '" + name + "'", Error::Kind::NotFound);
    }
    return history_.read(name, false, limit, op);
}

Result<std::vector<TaskRunEntry>> TaskStore::windowHistory(int limit) {
    return history_.read({}, true, limit, "cannot read the run history from");
}

Result<std::vector<std::string>> TaskStore::waitingForDrive() {
    return history_.waitingForDrive("cannot read the run history from");
}

Result<std::vector<std::string>> TaskStore::rescheduleTasks(const Clock& clock) {
    const std::string op = "cannot reschedule tasks in";
    using Names = std::vector<std::string>;
    return inTransaction<Names>(op, [&]() -> Result<Names> {
        // Rows are marked first so the loop knows which tasks to owe; a task with two interrupted
        // runs appears twice in the returned names.
        auto interrupted = history_.markInterrupted(op);
        if (!interrupted) {
            return std::unexpected(interrupted.error());
        }
        // The run that did not finish is still owed: its task falls due when that run was due.
        Names names;
        for (const auto& run : *interrupted) {
            if (auto ok = tasks_.owe(run.task, run.due, op); !ok) {
                return std::unexpected(ok.error());
            }
            names.push_back(run.task);
        }
        // The set collapses duplicates and lets rescheduleAll tell the owed tasks from the rest.
        const std::set<std::string> owed(names.begin(), names.end());
        if (auto ok = tasks_.rescheduleAll(clock.instant(), owed, op); !ok) {
            return std::unexpected(ok.error());
        }
        return names;
    });
}

} // namespace tavelin
