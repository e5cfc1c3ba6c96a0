/*
 * Reads and writes task_runs and task_run_errors through SqliteDatabase, passing each call's op
 * string to every statement. A run is added with add and closed with end; markInterrupted closes
 * runs whose recorded process has ended. A window run has run_window set and an empty task name,
 * so the task-scoped statements also match run_window = 0. waitingForDrive derives the waiting
 * tasks from each task's newest finished run rather than from a stored list.
 */
#include "core/tasks/RunHistory.h"

#include "core/tasks/SqliteDatabase.h"
#include "core/util/ProcessIdentity.h"

namespace tavelin {

namespace {

// The column order is the index order readRun uses: run_id is 0, run_bytes is 11.
constexpr const char* kRunColumns =
    "run_id, task_name, run_window, run_trigger, run_started, run_ended, run_status, "
    "run_drive_absent, run_scanned, run_copied, run_failed, run_bytes";

TaskRunEntry readRun(const SqliteStatement& s) {
    TaskRunEntry e;
    e.id = s.integer(0);
    e.task_name = s.text(1);
    e.window = s.integer(2) != 0;
    e.trigger = s.text(3);
    e.started = Instant{s.integer(4)};
    if (!s.isNull(5)) {
        e.ended = Instant{s.integer(5)};
    }
    // An unrecognised status text is read as Failed rather than dropping the row.
    e.status = parseTaskStatus(s.text(6)).value_or(TaskStatus::Failed);
    e.driveAbsent = s.integer(7) != 0;
    e.scanned = s.integer(8);
    e.copied = s.integer(9);
    e.failed = s.integer(10);
    e.bytes = s.integer(11);
    return e;
}

} // namespace

Result<std::int64_t> RunHistory::add(const TaskRunEntry& e, const std::optional<Instant>& due,
                                     const std::string& process, const std::string& op) {
    // The statement's placeholders follow this argument order: op comes first, then ?1 to ?13.
    auto added = db_->run(
        "INSERT INTO task_runs (task_name, run_window, run_trigger, run_started, run_ended, "
        "run_due, run_process, run_status, run_drive_absent, run_scanned, run_copied, "
        "run_failed, run_bytes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
        op, e.window ? std::string() : e.task_name, e.window, e.trigger, e.started, e.ended, due,
        process, statusText(e.status), e.driveAbsent, e.scanned, e.copied, e.failed, e.bytes);
    if (!added) {
        return std::unexpected(added.error());
    }
    // Read before addErrors, whose inserts would move the last insert id.
    const std::int64_t id = db_->lastInsertId();
    if (auto ok = addErrors(id, e, op); !ok) {
        return std::unexpected(ok.error());
    }
    return id;
}

Result<void> RunHistory::addErrors(std::int64_t runId, const TaskRunEntry& e,
                                   const std::string& op) {
    // At most kMaxErrors failures are stored per call, and the rest are dropped. end calls this
    // again for the same run id, adding rows beside any that add stored.
    for (std::size_t i = 0; i < e.errors.size() && i < TaskRunEntry::kMaxErrors; ++i) {
        if (auto ok = db_->run("INSERT INTO task_run_errors (run_id, error_path, error_reason) "
                               "VALUES (?1, ?2, ?3)",
                               op, runId, e.errors[i].path, e.errors[i].reason);
            !ok) {
            return std::unexpected(ok.error());
        }
    }
    return {};
}

Result<std::optional<RunHistory::Claimed>>
RunHistory::end(std::int64_t runId, const TaskRunEntry& e, const std::string& op) {
    // coalesce gives the due time, or the start time when the run had none. run_window = 0 keeps
    // window runs from being claimed.
    auto runs = db_->query<Claimed>(
        "SELECT task_name, coalesce(run_due, run_started) FROM task_runs "
        "WHERE run_id = ?1 AND run_window = 0",
        op,
        [](const SqliteStatement& s) {
            return Claimed{s.text(0), Instant{s.integer(1)}};
        },
        runId);
    if (!runs) {
        return std::unexpected(runs.error());
    }
    // No matching row means nothing is updated and an empty optional comes back, not an error.
    if (runs->empty()) {
        return std::optional<Claimed>(); // its task was deleted meanwhile
    }
    // run_process is cleared once the run ends, as markInterrupted also does.
    if (auto ok = db_->run("UPDATE task_runs SET run_ended = ?1, run_status = ?2, "
                           "run_drive_absent = ?3, run_scanned = ?4, run_copied = ?5, "
                           "run_failed = ?6, run_bytes = ?7, run_process = '' WHERE run_id = ?8",
                           op, e.ended, statusText(e.status), e.driveAbsent, e.scanned, e.copied,
                           e.failed, e.bytes, runId);
        !ok) {
        return std::unexpected(ok.error());
    }
    if (auto ok = addErrors(runId, e, op); !ok) {
        return std::unexpected(ok.error());
    }
    return std::optional<Claimed>(runs->front());
}

Result<std::vector<RunHistory::Interrupted>> RunHistory::markInterrupted(const std::string& op) {
    struct Running {
        std::int64_t id;
        Interrupted run;
        std::string process;
    };
    // All 'Running' rows are read first. Each one is then updated on its own, and only when its
    // recorded process has ended.
    auto running = db_->query<Running>(
        "SELECT run_id, task_name, coalesce(run_due, run_started), run_process FROM task_runs "
        "WHERE run_status = 'Running'",
        op, [](const SqliteStatement& s) {
            return Running{s.integer(0), {s.text(1), s.integer(2)}, s.text(3)};
        });
    if (!running) {
        return std::unexpected(running.error());
    }
    std::vector<Interrupted> interrupted;
    for (const auto& r : *running) {
        if (!ProcessIdentity::hasEnded(r.process)) {
            continue; // another scheduler is running it now
        }
        if (auto ok = db_->run("UPDATE task_runs SET run_status = 'Interrupted', run_process = '' "
                               "WHERE run_id = ?1",
                               op, r.id);
            !ok) {
            return std::unexpected(ok.error());
        }
        // Only the rows actually changed are returned, each with its task and its due-or-start
        // time in seconds.
        interrupted.push_back(r.run);
    }
    return interrupted;
}

Result<void> RunHistory::rename(const std::string& from, const std::string& to,
                                const std::string& op) {
    // run_window = 0 keeps window rows, whose task name is empty, out even when from is empty.
    auto ok =
        db_->run("UPDATE task_runs SET task_name = ?1 WHERE task_name = ?2 AND run_window = 0", op,
                 to, from);
    if (!ok) {
        return std::unexpected(ok.error());
    }
    return {};
}

Result<void> RunHistory::keepNewest(const std::string& task, int keep, const std::string& op) {
    // Errors go first, because once the older runs are deleted the subquery could no longer find
    // their ids. In SQLite, LIMIT -1 means no limit, so OFFSET skips the newest keep ids and
    // deletes the rest. For example, keep 3 of runs 1 to 5 deletes runs 1 and 2.
    for (const char* sql :
         {"DELETE FROM task_run_errors WHERE run_id IN (SELECT run_id FROM task_runs WHERE "
          "task_name = ?1 ORDER BY run_id DESC LIMIT -1 OFFSET ?2)",
          "DELETE FROM task_runs WHERE run_id IN (SELECT run_id FROM task_runs WHERE "
          "task_name = ?1 ORDER BY run_id DESC LIMIT -1 OFFSET ?2)"}) {
        if (auto ok = db_->run(sql, op, task, keep); !ok) {
            return std::unexpected(ok.error());
        }
    }
    return {};
}

Result<std::vector<TaskRunEntry>> RunHistory::read(const std::string& task, bool windowOnly,
                                                   int limit, const std::string& op) {
    // The task read binds task as ?1 and limit as ?2; the other two bind limit as ?1. A negative
    // limit returns every row.
    const std::string select = std::string("SELECT ") + kRunColumns + " FROM task_runs ";
    const std::string newest = " ORDER BY run_id DESC LIMIT ";
    Result<std::vector<TaskRunEntry>> runs;
    if (!task.empty()) {
        runs = db_->query<TaskRunEntry>(select + "WHERE task_name = ?1 AND run_window = 0" +
                                            newest + "?2",
                                        op, readRun, task, limit);
    } else if (windowOnly) {
        runs = db_->query<TaskRunEntry>(select + "WHERE run_window = 1" + newest + "?1", op,
                                        readRun, limit);
    } else {
        runs = db_->query<TaskRunEntry>(select + newest + "?1", op, readRun, limit);
    }
    if (!runs) {
        return runs;
    }
    // One statement for the failures of every run read: a thousand runs, one preparation.
    auto errors = db_->prepare(
        "SELECT error_path, error_reason FROM task_run_errors WHERE run_id = ?1 ORDER BY rowid",
        op);
    if (!errors) {
        return std::unexpected(errors.error());
    }
    for (auto& e : *runs) {
        // reset before bind lets the one prepared statement run again for the next run id.
        errors->reset();
        errors->bind(1, e.id);
        int rc;
        while ((rc = errors->step()) == SqliteStatement::kRow) {
            e.errors.push_back(FileFailure{errors->text(0), errors->text(1)});
        }
        // Any step result other than a row or done ends the whole read with an error, discarding
        // the runs already read.
        if (rc != SqliteStatement::kDone) {
            return db_->failure(op);
        }
    }
    return runs;
}

// The subquery gives NULL for a task with no finished run, and NULL = 1 is not true, so such a
// task is left out. ORDER BY t.rowid keeps the saved order.
Result<std::vector<std::string>> RunHistory::waitingForDrive(const std::string& op) {
    // Each task's newest run that has ended, whoever ran it: its outcome decides. Restores and
    // verifications are not runs of the task and decide nothing.
    return db_->query<std::string>(
        "SELECT t.task_name FROM tasks t WHERE t.task_paused = 0 AND (SELECT r.run_drive_absent "
        "FROM task_runs r "
        "WHERE r.task_name = t.task_name AND r.run_window = 0 AND r.run_status <> 'Running' "
        "AND r.run_trigger NOT IN ('restore', 'verify') "
        "ORDER BY r.run_id DESC LIMIT 1) = 1 ORDER BY t.rowid",
        op, [](const SqliteStatement& s) { return s.text(0); });
}

} // namespace tavelin
