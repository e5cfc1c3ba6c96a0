/*
 * Reads and writes rows of the tasks table through a SqliteDatabase it does not own. Every read of
 * whole tasks goes through select(), which puts the TaskColumns list in front of the caller's
 * clause and turns each row into a TaskRecord. Each write is one statement with bound parameters.
 * Most writes return whether a row changed, so a caller can tell an unknown name or a lost race
 * from success. check() validates a draft without touching the database.
 */
#include "core/tasks/StoredTasks.h"

#include "core/copy/ExclusionRules.h"
#include "core/tasks/SqliteDatabase.h"
#include "core/tasks/TaskColumns.h"

#include <algorithm>

namespace tavelin {

Result<TaskInterval> StoredTasks::check(const TaskRecord& draft) {
    const auto& name = draft.task_name;
    // The order of the checks decides which message the user sees. A name of only spaces and tabs
    // fails here, while "a\tb" passes this test and fails the next one, because tab (0x09) is
    // below 0x20.
    if (name.find_first_not_of(" \t") == std::string::npos) {
        return fail("Please enter a task name!", Error::Kind::BadName);
    }
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return fail("A task name cannot hold control characters (such as a new line).",
                    Error::Kind::BadName);
    }
    if (draft.task_source.empty() || draft.task_destination.empty()) {
        // When both folders are empty, the source message is the one reported.
        return fail(draft.task_source.empty() ? "A task needs a source folder."
                                              : "A task needs a destination folder.");
    }
    if (draft.task_limit_rate < 0) {
        return fail("The write rate limit cannot be negative.");
    }
    // The range is inclusive at both ends: 1 and 3600 pass, 0 and 3601 fail.
    if (draft.task_settle < 1 || draft.task_settle > 3600) {
        return fail("The settle time must be between 1 and 3600 seconds.");
    }
    // The parsed rules are only used to reject a draft; their error is passed on unchanged.
    if (auto rules = ExclusionRules::parse(draft.task_exclude); !rules) {
        return std::unexpected(rules.error());
    }
    const auto interval = TaskInterval::parse(draft.task_interval);
    if (!interval) {
        return fail("Please enter or select the update interval!", Error::Kind::BadInterval);
    }
    return *interval;
}

template <class... Args>
Result<std::vector<TaskRecord>> StoredTasks::select(const std::string& rest, const std::string& op,
                                                    const Args&... args) {
    // `rest` follows "FROM tasks ", so it must start with WHERE or ORDER BY. `args` bind to ?1
    // onward.
    return db_->query<TaskRecord>(
        "SELECT " + TaskColumns::list() + " FROM tasks " + rest, op,
        [](const SqliteStatement& s) { return TaskColumns::read(s); }, args...);
}

Result<std::vector<TaskRecord>> StoredTasks::list(const std::string& op) {
    // rowid breaks ties between equal next runs. SQLite sorts NULL next runs before all others in
    // ascending order.
    return select("ORDER BY task_nextdate, rowid", op);
}

Result<std::optional<TaskRecord>> StoredTasks::find(const std::string& name,
                                                    const std::string& op) {
    auto rows = select("WHERE task_name = ?1", op, name);
    if (!rows) {
        return std::unexpected(rows.error());
    }
    if (rows->empty()) {
        return std::optional<TaskRecord>();
    }
    return std::optional<TaskRecord>(std::move(rows->front()));
}

Result<std::vector<TaskRecord>> StoredTasks::due(const Instant& now, const std::string& op) {
    auto rows = select(
        "WHERE task_paused = 0 AND task_nextdate <= ?1 ORDER BY task_nextdate, rowid", op, now);
    if (!rows) {
        return rows;
    }
    // applyRun leaves the next run unchanged for an interval that does not parse. Such a task
    // would stay due on every pass, so it is dropped here.
    std::erase_if(*rows, [](const TaskRecord& r) {
        return !TaskInterval::parse(r.task_interval) || !r.task_nextdate;
    });
    return rows;
}

Result<std::vector<TaskRecord>> StoredTasks::onDrive(const std::string& op) {
    return select("WHERE task_ondrive = 1 AND task_paused = 0 ORDER BY rowid", op);
}

Result<std::vector<TaskRecord>> StoredTasks::nextAfter(std::int64_t after, const std::string& op) {
    // The comparison is strict, so a next run equal to `after` is excluded. There is no ORDER BY,
    // so the row order is whatever SQLite returns.
    return select("WHERE task_nextdate > ?1", op, after);
}

std::unexpected<Error> StoredTasks::saveFailure(const Error& error) const {
    // violatedUnique reads the connection's last extended error code. This must therefore run
    // straight after the failed statement, before any other call on db_.
    if (db_->violatedUnique()) {
        return fail("Task name already exist!", Error::Kind::NameTaken);
    }
    return std::unexpected(error);
}

Result<void> StoredTasks::insert(const TaskRecord& row, const std::string& op) {
    auto ok = db_->run("INSERT INTO tasks (" + TaskColumns::list() + ") VALUES (" +
                           TaskColumns::parameters() + ")",
                       op, TaskColumns::values(row));
    if (!ok) {
        return saveFailure(ok.error());
    }
    return {};
}

Result<void> StoredTasks::update(const std::string& name, const TaskRecord& row,
                                 const std::string& op) {
    // With twelve columns, for example, the values take ?1 to ?12 and the old name is bound last
    // as ?13.
    const std::string last = std::to_string(TaskColumns::kAll.size() + 1);
    auto ok =
        db_->run("UPDATE tasks SET " + TaskColumns::assignments() + " WHERE task_name = ?" + last,
                 op, TaskColumns::values(row), name);
    if (!ok) {
        return saveFailure(ok.error());
    }
    return {};
}

Result<bool> StoredTasks::remove(const std::string& name, const std::string& op) {
    auto changed = db_->run("DELETE FROM tasks WHERE task_name = ?1", op, name);
    if (!changed) {
        return std::unexpected(changed.error());
    }
    return *changed > 0;
}

Result<void> StoredTasks::setPaused(const std::string& name, bool paused,
                                    const std::optional<Instant>& next, const std::string& op) {
    // Binding an empty `next` puts NULL in ?3, and coalesce then keeps the stored next run.
    auto ok = db_->run("UPDATE tasks SET task_paused = ?2, task_nextdate = coalesce(?3, "
                       "task_nextdate) WHERE task_name = ?1",
                       op, name, paused, next);
    if (!ok) {
        return std::unexpected(ok.error());
    }
    return {};
}

Result<bool> StoredTasks::isPaused(const std::string& name, const std::string& op) {
    // The reader ignores the columns: any row at all means the task is paused.
    auto rows = db_->query<bool>(
        "SELECT 1 FROM tasks WHERE task_name = ?1 AND task_paused = 1", op,
        [](const SqliteStatement&) { return true; }, name);
    if (!rows) {
        return std::unexpected(rows.error());
    }
    return !rows->empty();
}

Result<bool> StoredTasks::moveDue(const std::string& name, const Instant& due, const Instant& next,
                                  const std::string& op) {
    // This is a compare-and-set. If another process has already moved the next run or paused the
    // task, no row matches and the result is false.
    auto changed = db_->run("UPDATE tasks SET task_nextdate = ?1 WHERE task_name = ?2 AND "
                            "task_nextdate = ?3 AND task_paused = 0",
                            op, next, name, due);
    if (!changed) {
        return std::unexpected(changed.error());
    }
    return *changed == 1;
}

Result<bool> StoredTasks::moveNext(const std::string& name, const Instant& was, const Instant& next,
                                   const std::string& op) {
    // Unlike moveDue there is no paused condition, so this also moves a paused task's next run.
    auto changed =
        db_->run("UPDATE tasks SET task_nextdate = ?1 WHERE task_name = ?2 AND task_nextdate = ?3",
                 op, next, name, was);
    if (!changed) {
        return std::unexpected(changed.error());
    }
    return *changed > 0;
}

Result<bool> StoredTasks::makeDue(const std::string& name, const Instant& now,
                                  const std::string& op) {
    // A paused task matches no row, so it gives false just like an unknown name.
    auto changed =
        db_->run("UPDATE tasks SET task_nextdate = ?1 WHERE task_name = ?2 AND task_paused = 0", op,
                 now, name);
    if (!changed) {
        return std::unexpected(changed.error());
    }
    return *changed > 0;
}

Result<bool> StoredTasks::setDriveAbsent(const std::string& name, bool absent,
                                         const std::string& op) {
    auto changed =
        db_->run("UPDATE tasks SET task_driveabsent = ?1 WHERE task_name = ?2", op, absent, name);
    if (!changed) {
        return std::unexpected(changed.error());
    }
    return *changed > 0;
}

Result<bool> StoredTasks::applyRun(const std::string& name, const Instant& last,
                                   const Instant& ended, TaskStatus status,
                                   const std::string& volume, std::optional<bool> absentMark,
                                   const std::string& op) {
    // The next run is computed from the stored interval, not the caller's. An unknown name returns
    // false before anything is written.
    auto intervals = db_->query<std::string>(
        "SELECT task_interval FROM tasks WHERE task_name = ?1", op,
        [](const SqliteStatement& s) { return s.text(0); }, name);
    if (!intervals) {
        return std::unexpected(intervals.error());
    }
    if (intervals->empty()) {
        return false;
    }
    const auto interval = TaskInterval::parse(intervals->front());
    // An interval that cannot schedule keeps its run times.
    auto ok = interval ? db_->run("UPDATE tasks SET task_lastdate = ?1, task_nextdate = ?2, "
                                  "task_success = ?3 WHERE task_name = ?4",
                                  op, last, interval->nextRunTime(ended), statusText(status), name)
                       : db_->run("UPDATE tasks SET task_success = ?1 WHERE task_name = ?2", op,
                                  statusText(status), name);
    if (!ok) {
        return std::unexpected(ok.error());
    }
    // An empty volume leaves the stored one as it is.
    if (!volume.empty()) {
        if (auto done = db_->run("UPDATE tasks SET task_volume = ?1 WHERE task_name = ?2", op,
                                 volume, name);
            !done) {
            return std::unexpected(done.error());
        }
    }
    if (absentMark) {
        if (auto done = setDriveAbsent(name, *absentMark, op); !done) {
            return std::unexpected(done.error());
        }
    }
    return true;
}

Result<void> StoredTasks::owe(const std::string& name, std::int64_t due, const std::string& op) {
    // The next run only ever moves earlier. With a stored 2000 and a due of 1500 it becomes 1500;
    // with a stored 1000 it stays 1000; with NULL it becomes 1500.
    auto ok = db_->run("UPDATE tasks SET task_nextdate = min(coalesce(task_nextdate, ?1), ?1), "
                       "task_success = 'Interrupted' WHERE task_name = ?2",
                       op, due, name);
    if (!ok) {
        return std::unexpected(ok.error());
    }
    return {};
}

Result<void> StoredTasks::rescheduleAll(const Instant& now, const std::set<std::string>& keep,
                                        const std::string& op) {
    // All tasks are read first, then each one is updated by its own statement.
    auto tasks = list(op);
    if (!tasks) {
        return std::unexpected(tasks.error());
    }
    for (const auto& t : *tasks) {
        const auto interval = TaskInterval::parse(t.task_interval);
        // Tasks whose interval does not parse are left untouched, as are the names in `keep`.
        if (!interval || keep.count(t.task_name) != 0) {
            continue;
        }
        // A task that catches up keeps its next run: one that has passed makes it due now.
        if (t.task_catchup && t.task_nextdate) {
            continue;
        }
        if (auto ok = db_->run("UPDATE tasks SET task_nextdate = ?1 WHERE task_name = ?2", op,
                               interval->nextRunTime(now), t.task_name);
            !ok) {
            return std::unexpected(ok.error());
        }
    }
    return {};
}

} // namespace tavelin
