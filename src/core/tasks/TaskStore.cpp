#include "core/tasks/TaskStore.h"

#include "core/copy/ExclusionRules.h"
#include "core/tasks/SqliteTransaction.h"
#include "core/tasks/TaskFileSchema.h"
#include "core/tasks/TaskInterval.h"
#include "core/util/Clock.h"
#include "core/util/ProcessIdentity.h"

#include <algorithm>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utility>

namespace tavelin {

namespace {

const char* const kColumns =
    "task_name, task_source, task_destination, task_subfolders, task_interval, task_lastdate, "
    "task_nextdate, task_success, task_filetypes, task_uncpath, task_catchup, task_volume, "
    "task_onchange, task_settle, task_keepversions, task_versionsdays, task_paused, task_ondrive, "
    "task_driveabsent, task_limit_rate, task_credentials, task_exclude";

std::optional<Instant> readInstant(const SqliteStatement& s, int column) {
    if (s.isNull(column)) {
        return std::nullopt;
    }
    return Instant{s.integer(column)};
}

TaskRecord readRow(const SqliteStatement& s) {
    TaskRecord r;
    r.task_name = s.text(0);
    r.task_source = s.text(1);
    r.task_destination = s.text(2);
    r.task_subfolders = s.integer(3) != 0;
    r.task_interval = s.text(4);
    r.task_lastdate = readInstant(s, 5);
    r.task_nextdate = readInstant(s, 6);
    // A text this program never writes (a hand-edited file) reads as not run: the file opens.
    r.task_success = parseTaskStatus(s.text(7)).value_or(TaskStatus::NotRun);
    r.task_filetypes = s.isNull(8) ? "*.*" : s.text(8);
    r.task_uncpath = s.integer(9) != 0;
    r.task_catchup = s.integer(10) != 0;
    r.task_volume = s.isNull(11) ? std::string() : s.text(11);
    r.task_onchange = s.integer(12) != 0;
    r.task_settle = static_cast<int>(s.integer(13));
    r.task_keepversions = s.integer(14) != 0;
    r.task_versionsdays = static_cast<int>(s.integer(15));
    r.task_paused = s.integer(16) != 0;
    r.task_ondrive = s.integer(17) != 0;
    r.task_driveabsent = s.integer(18) != 0;
    r.task_limit_rate = s.integer(19);
    r.task_credentials = s.isNull(20) ? std::string() : s.text(20);
    r.task_exclude = s.isNull(21) ? std::string() : s.text(21);
    return r;
}

void bindInstant(SqliteStatement& s, int index, const std::optional<Instant>& t) {
    if (t) {
        s.bind(index, t->seconds);
    } else {
        s.bindNull(index);
    }
}

} // namespace

template <class T, class Body>
Result<T> TaskStore::inTransaction(const std::string& operation, Body body) {
    if (db_.readOnly()) {
        return fail(operation + " '" + db_.path() +
                        "': the file or its folder is read-only for you (it can be listed, not "
                        "changed)",
                    Error::Kind::Database);
    }
    auto tx = SqliteTransaction::begin(db_, operation);
    if (!tx) {
        return std::unexpected(tx.error());
    }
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
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        store.device_ = st.st_dev;
        store.inode_ = st.st_ino;
    }
    if (auto ok = TaskFileSchema::upgrade(store.db_); !ok) {
        return std::unexpected(ok.error());
    }
    return store;
}

bool TaskStore::isStillTheFile() const {
    struct stat st {};
    return ::stat(db_.path().c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

Result<std::vector<TaskRecord>> TaskStore::select(const std::string& where,
                                                  const std::string& operation,
                                                  const std::string& bound) {
    auto s = db_.prepare(std::string("SELECT ") + kColumns + " FROM tasks " + where, operation);
    if (!s) {
        return std::unexpected(s.error());
    }
    if (where.find("?1") != std::string::npos) {
        s->bind(1, bound);
    }
    std::vector<TaskRecord> out;
    int rc;
    while ((rc = s->step()) == SQLITE_ROW) {
        out.push_back(readRow(*s));
    }
    if (rc != SQLITE_DONE) {
        return db_.failure(operation);
    }
    return out;
}

Result<std::vector<TaskRecord>> TaskStore::listTasks() {
    return select("ORDER BY task_nextdate, rowid", "cannot list tasks in");
}

Result<std::optional<TaskRecord>> TaskStore::findTask(const std::string& name) {
    auto rows = select("WHERE task_name = ?1 ORDER BY rowid LIMIT 1", "cannot find task in", name);
    if (!rows) {
        return std::unexpected(rows.error());
    }
    if (rows->empty()) {
        return std::optional<TaskRecord>();
    }
    return std::optional<TaskRecord>(rows->front());
}

Result<std::vector<TaskRecord>> TaskStore::dueTasks(const Instant& now) {
    auto rows = select("WHERE task_paused = 0 AND task_nextdate <= CAST(?1 AS INTEGER) "
                       "ORDER BY task_nextdate, rowid",
                       "cannot read due tasks from", std::to_string(now.seconds));
    if (!rows) {
        return rows;
    }
    std::erase_if(*rows, [](const TaskRecord& r) {
        return !TaskInterval::parse(r.task_interval) || !r.task_nextdate;
    });
    return rows;
}

Result<TaskInterval> TaskStore::checkDraft(const TaskRecord& draft) {
    const auto& name = draft.task_name;
    if (name.find_first_not_of(" \t") == std::string::npos) {
        return fail("Please enter a task name!", Error::Kind::BadName);
    }
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return fail("A task name cannot hold control characters (such as a new line).",
                    Error::Kind::BadName);
    }
    if (draft.task_source.empty() || draft.task_destination.empty()) {
        return fail(draft.task_source.empty() ? "A task needs a source folder."
                                              : "A task needs a destination folder.");
    }
    if (draft.task_limit_rate < 0) {
        return fail("The write rate limit cannot be negative.");
    }
    if (draft.task_settle < 1 || draft.task_settle > 3600) {
        return fail("The settle time must be between 1 and 3600 seconds.");
    }
    if (auto rules = ExclusionRules::parse(draft.task_exclude); !rules) {
        return std::unexpected(rules.error());
    }
    const auto interval = TaskInterval::parse(draft.task_interval);
    if (!interval) {
        return fail("Please enter or select the update interval!", Error::Kind::BadInterval);
    }
    return *interval;
}

Result<bool> TaskStore::nameTaken(const std::string& name, const std::string& op) {
    auto taken = db_.prepare("SELECT 1 FROM tasks WHERE task_name = ?1", op);
    if (!taken) {
        return std::unexpected(taken.error());
    }
    taken->bind(1, name);
    return taken->step() == SQLITE_ROW;
}

Result<TaskRecord> TaskStore::addTask(const TaskRecord& draft, const Instant& now) {
    const auto interval = checkDraft(draft);
    if (!interval) {
        return std::unexpected(interval.error());
    }
    const std::string op = "cannot save task in";
    return inTransaction<TaskRecord>(op, [&]() -> Result<TaskRecord> {
        auto taken = nameTaken(draft.task_name, op);
        if (!taken) {
            return std::unexpected(taken.error());
        }
        if (*taken) {
            return fail("Task name already exist!", Error::Kind::NameTaken);
        }
        TaskRecord row = draft;
        row.task_interval = interval->text();
        row.task_lastdate = now;
        row.task_nextdate = interval->nextRunTime(now);
        row.task_success = TaskStatus::NotRun;
        row.task_paused = false;
        row.task_driveabsent = false;
        auto insert =
            db_.prepare(std::string("INSERT INTO tasks (") + kColumns +
                            ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                            "?14, ?15, ?16, 0, ?17, 0, ?18, ?19, ?20)",
                        op);
        if (!insert) {
            return std::unexpected(insert.error());
        }
        insert->bind(1, row.task_name)
            .bind(2, row.task_source)
            .bind(3, row.task_destination)
            .bind(4, std::int64_t{row.task_subfolders})
            .bind(5, row.task_interval);
        bindInstant(*insert, 6, row.task_lastdate);
        bindInstant(*insert, 7, row.task_nextdate);
        insert->bind(8, statusText(row.task_success))
            .bind(9, row.task_filetypes)
            .bind(10, std::int64_t{row.task_uncpath})
            .bind(11, std::int64_t{row.task_catchup})
            .bind(12, row.task_volume)
            .bind(13, std::int64_t{row.task_onchange})
            .bind(14, std::int64_t{row.task_settle})
            .bind(15, std::int64_t{row.task_keepversions})
            .bind(16, std::int64_t{row.task_versionsdays})
            .bind(17, std::int64_t{row.task_ondrive})
            .bind(18, row.task_limit_rate)
            .bind(19, row.task_credentials)
            .bind(20, row.task_exclude);
        if (insert->step() != SQLITE_DONE) {
            return db_.failure(op);
        }
        return row;
    });
}

Result<TaskRecord> TaskStore::updateTask(const std::string& name, const TaskRecord& draft,
                                         const Instant& now) {
    const auto interval = checkDraft(draft);
    if (!interval) {
        return std::unexpected(interval.error());
    }
    const std::string op = "cannot save task in";
    return inTransaction<TaskRecord>(op, [&]() -> Result<TaskRecord> {
        auto found = findTask(name);
        if (!found) {
            return std::unexpected(found.error());
        }
        if (!*found) {
            return fail("no task named '" + name + "'", Error::Kind::NotFound);
        }
        const TaskRecord& was = **found;
        if (draft.task_name != name) {
            auto taken = nameTaken(draft.task_name, op);
            if (!taken) {
                return std::unexpected(taken.error());
            }
            if (*taken) {
                return fail("Task name already exist!", Error::Kind::NameTaken);
            }
        }
        // Its runs so far and its pause stay; a new interval counts from now, as a new task's.
        TaskRecord row = draft;
        row.task_interval = interval->text();
        row.task_lastdate = was.task_lastdate;
        row.task_success = was.task_success;
        row.task_paused = was.task_paused;
        row.task_driveabsent = was.task_driveabsent;
        row.task_nextdate =
            row.task_interval == was.task_interval ? was.task_nextdate : interval->nextRunTime(now);
        auto update = db_.prepare(
            "UPDATE tasks SET task_name = ?1, task_source = ?2, task_destination = ?3, "
            "task_subfolders = ?4, task_interval = ?5, task_nextdate = ?6, task_filetypes = ?7, "
            "task_uncpath = ?8, task_catchup = ?9, task_volume = ?10, task_onchange = ?11, "
            "task_settle = ?12, task_keepversions = ?13, task_versionsdays = ?14, "
            "task_ondrive = ?16, task_limit_rate = ?17, task_credentials = ?18, "
            "task_exclude = ?19 WHERE task_name = ?15",
            op);
        if (!update) {
            return std::unexpected(update.error());
        }
        update->bind(1, row.task_name)
            .bind(2, row.task_source)
            .bind(3, row.task_destination)
            .bind(4, std::int64_t{row.task_subfolders})
            .bind(5, row.task_interval);
        bindInstant(*update, 6, row.task_nextdate);
        update->bind(7, row.task_filetypes)
            .bind(8, std::int64_t{row.task_uncpath})
            .bind(9, std::int64_t{row.task_catchup})
            .bind(10, row.task_volume)
            .bind(11, std::int64_t{row.task_onchange})
            .bind(12, std::int64_t{row.task_settle})
            .bind(13, std::int64_t{row.task_keepversions})
            .bind(14, std::int64_t{row.task_versionsdays})
            .bind(15, name)
            .bind(16, std::int64_t{row.task_ondrive})
            .bind(17, row.task_limit_rate)
            .bind(18, row.task_credentials)
            .bind(19, row.task_exclude);
        if (update->step() != SQLITE_DONE) {
            return db_.failure(op);
        }
        if (row.task_name != name) {
            // The history goes with the task; a run still going ends under the new name too.
            auto runs = db_.prepare(
                "UPDATE task_runs SET task_name = ?1 WHERE task_name = ?2 AND run_window = 0", op);
            if (!runs) {
                return std::unexpected(runs.error());
            }
            runs->bind(1, row.task_name).bind(2, name);
            if (runs->step() != SQLITE_DONE) {
                return db_.failure(op);
            }
        }
        return row;
    });
}

Result<bool> TaskStore::setPaused(const std::string& name, bool paused, const Instant& now) {
    const std::string op = paused ? "cannot pause task in" : "cannot resume task in";
    return inTransaction<bool>(op, [&]() -> Result<bool> {
        auto found = findTask(name);
        if (!found) {
            return std::unexpected(found.error());
        }
        if (!*found) {
            return false;
        }
        if ((*found)->task_paused == paused) {
            return true; // nothing to change: a resumed task keeps its next run
        }
        // Resuming makes no run owed for the paused time: the next one is an interval away.
        auto update = paused
                          ? db_.prepare("UPDATE tasks SET task_paused = 1 WHERE task_name = ?1", op)
                          : db_.prepare("UPDATE tasks SET task_paused = 0, task_nextdate = ?2 "
                                        "WHERE task_name = ?1",
                                        op);
        if (!update) {
            return std::unexpected(update.error());
        }
        update->bind(1, name);
        if (!paused) {
            const auto interval = TaskInterval::parse((*found)->task_interval);
            bindInstant(*update, 2,
                        interval ? std::optional<Instant>(interval->nextRunTime(now))
                                 : (*found)->task_nextdate);
        }
        if (update->step() != SQLITE_DONE) {
            return db_.failure(op);
        }
        return true;
    });
}

Result<bool> TaskStore::deleteTask(const std::string& name) {
    const std::string op = "cannot delete task from";
    return inTransaction<bool>(op, [&]() -> Result<bool> {
        auto del = db_.prepare("DELETE FROM tasks WHERE task_name = ?1", op);
        if (!del) {
            return std::unexpected(del.error());
        }
        del->bind(1, name);
        if (del->step() != SQLITE_DONE) {
            return db_.failure(op);
        }
        const bool deleted = db_.changes() > 0;
        if (auto ok = keepNewestRuns(name, 0, op); !ok) {
            return std::unexpected(ok.error());
        }
        return deleted;
    });
}

Result<void> TaskStore::keepNewestRuns(const std::string& name, int keep,
                                       const std::string& operation) {
    for (const char* sql :
         {"DELETE FROM task_run_errors WHERE run_id IN (SELECT run_id FROM task_runs WHERE "
          "task_name = ?1 ORDER BY run_id DESC LIMIT -1 OFFSET ?2)",
          "DELETE FROM task_runs WHERE run_id IN (SELECT run_id FROM task_runs WHERE "
          "task_name = ?1 ORDER BY run_id DESC LIMIT -1 OFFSET ?2)"}) {
        auto prune = db_.prepare(sql, operation);
        if (!prune) {
            return std::unexpected(prune.error());
        }
        prune->bind(1, name).bind(2, std::int64_t{keep});
        if (prune->step() != SQLITE_DONE) {
            return db_.failure(operation);
        }
    }
    return {};
}

Result<std::vector<TaskRunEntry>> TaskStore::readRuns(const std::string& where,
                                                      const std::string& bound, int limit,
                                                      const std::string& op) {
    auto runs = db_.prepare(
        "SELECT run_id, task_name, run_window, run_trigger, run_started, run_ended, run_status, "
        "run_drive_absent, run_scanned, run_copied, run_failed, run_bytes FROM task_runs " +
            where + " ORDER BY run_id DESC LIMIT ?2",
        op);
    auto errors = db_.prepare("SELECT error_path, error_reason FROM task_run_errors "
                              "WHERE run_id = ?1 ORDER BY rowid",
                              op);
    if (!runs || !errors) {
        return db_.failure(op);
    }
    if (where.find("?1") != std::string::npos) {
        runs->bind(1, bound);
    }
    runs->bind(2, std::int64_t{limit});
    std::vector<TaskRunEntry> out;
    int rc;
    while ((rc = runs->step()) == SQLITE_ROW) {
        TaskRunEntry e;
        e.id = runs->integer(0);
        e.task_name = runs->text(1);
        e.window = runs->integer(2) != 0;
        e.trigger = runs->text(3);
        e.started = Instant{runs->integer(4)};
        e.ended = readInstant(*runs, 5);
        e.status = parseTaskStatus(runs->text(6)).value_or(TaskStatus::Failed);
        e.driveAbsent = runs->integer(7) != 0;
        e.scanned = runs->integer(8);
        e.copied = runs->integer(9);
        e.failed = runs->integer(10);
        e.bytes = runs->integer(11);
        errors->reset();
        errors->bind(1, e.id);
        while (errors->step() == SQLITE_ROW) {
            e.errors.push_back(FileFailure{errors->text(0), errors->text(1)});
        }
        out.push_back(std::move(e));
    }
    if (rc != SQLITE_DONE) {
        return db_.failure(op);
    }
    return out;
}

Result<std::vector<TaskRunEntry>> TaskStore::history(const std::string& name, int limit) {
    const std::string op = "cannot read the run history from";
    if (name.empty()) {
        return readRuns("", {}, limit, op);
    }
    auto task = findTask(name);
    if (!task) {
        return std::unexpected(task.error());
    }
    if (!*task) {
        return fail("no task named '" + name + "'", Error::Kind::NotFound);
    }
    return readRuns("WHERE task_name = ?1 AND run_window = 0", name, limit, op);
}

Result<std::vector<TaskRunEntry>> TaskStore::windowHistory(int limit) {
    return readRuns("WHERE run_window = 1", {}, limit, "cannot read the run history from");
}

Result<std::int64_t> TaskStore::insertRun(const TaskRunEntry& e, const std::optional<Instant>& due,
                                          const std::string& process, const std::string& op) {
    auto insert = db_.prepare(
        "INSERT INTO task_runs (task_name, run_window, run_trigger, run_started, run_ended, "
        "run_due, run_process, run_status, run_drive_absent, run_scanned, run_copied, "
        "run_failed, run_bytes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
        op);
    if (!insert) {
        return std::unexpected(insert.error());
    }
    insert->bind(1, e.window ? std::string() : e.task_name)
        .bind(2, std::int64_t{e.window})
        .bind(3, e.trigger)
        .bind(4, e.started.seconds);
    bindInstant(*insert, 5, e.ended);
    bindInstant(*insert, 6, due);
    insert->bind(7, process)
        .bind(8, statusText(e.status))
        .bind(9, std::int64_t{e.driveAbsent})
        .bind(10, e.scanned)
        .bind(11, e.copied)
        .bind(12, e.failed)
        .bind(13, e.bytes);
    if (insert->step() != SQLITE_DONE) {
        return db_.failure(op);
    }
    return db_.lastInsertId();
}

Result<void> TaskStore::addErrors(std::int64_t runId, const TaskRunEntry& e,
                                  const std::string& op) {
    auto error = db_.prepare(
        "INSERT INTO task_run_errors (run_id, error_path, error_reason) VALUES (?1, ?2, ?3)", op);
    if (!error) {
        return std::unexpected(error.error());
    }
    for (std::size_t i = 0; i < e.errors.size() && i < TaskRunEntry::kMaxErrors; ++i) {
        error->reset();
        error->bind(1, runId).bind(2, e.errors[i].path).bind(3, e.errors[i].reason);
        if (error->step() != SQLITE_DONE) {
            return db_.failure(op);
        }
    }
    return {};
}

Result<bool> TaskStore::isPaused(const std::string& name, const std::string& op) {
    auto paused = db_.prepare("SELECT 1 FROM tasks WHERE task_name = ?1 AND task_paused = 1", op);
    if (!paused) {
        return std::unexpected(paused.error());
    }
    paused->bind(1, name);
    return paused->step() == SQLITE_ROW;
}

Result<bool> TaskStore::moveDue(const std::string& name, const Instant& due,
                                const Instant& provisionalNext, const std::string& op) {
    auto claim = db_.prepare(
        "UPDATE tasks SET task_nextdate = ?1 WHERE task_name = ?2 AND task_nextdate = ?3 "
        "AND task_paused = 0",
        op);
    if (!claim) {
        return std::unexpected(claim.error());
    }
    claim->bind(1, provisionalNext.seconds).bind(2, name).bind(3, due.seconds);
    if (claim->step() != SQLITE_DONE) {
        return db_.failure(op);
    }
    const bool won = db_.changes() == 1;
    return won;
}

Result<std::optional<std::int64_t>> TaskStore::claimRun(const std::string& name,
                                                        const RunClaim& claim) {
    const std::string op = "cannot claim a run of a task in";
    using Claimed = std::optional<std::int64_t>;
    return inTransaction<Claimed>(op, [&]() -> Result<Claimed> {
        // A paused task runs only when a person asks for it.
        if (claim.trigger != TaskRunEntry::kManual) {
            auto paused = isPaused(name, op);
            if (!paused) {
                return std::unexpected(paused.error());
            }
            if (*paused) {
                return Claimed();
            }
        }
        if (claim.due) {
            auto won = moveDue(name, *claim.due, claim.provisionalNext.value_or(*claim.due), op);
            if (!won) {
                return std::unexpected(won.error());
            }
            if (!*won) {
                return Claimed();
            }
        } else {
            auto task = findTask(name);
            if (!task) {
                return std::unexpected(task.error());
            }
            if (!*task) {
                return Claimed();
            }
        }
        // This run is the one the drive's return owed; seen away again, the mark comes back.
        auto seen = db_.prepare("UPDATE tasks SET task_driveabsent = 0 WHERE task_name = ?1", op);
        if (!seen) {
            return std::unexpected(seen.error());
        }
        seen->bind(1, name);
        if (seen->step() != SQLITE_DONE) {
            return db_.failure(op);
        }
        TaskRunEntry running;
        running.task_name = name;
        running.trigger = claim.trigger;
        running.started = claim.started;
        running.status = TaskStatus::Running;
        // A change run takes the next run away from others but was not that run: its last
        // run is its start.
        const bool dueRun = claim.trigger != TaskRunEntry::kChange;
        auto id =
            insertRun(running, dueRun ? claim.due : std::nullopt, ProcessIdentity::current(), op);
        if (!id) {
            return std::unexpected(id.error());
        }
        return Claimed(*id);
    });
}

Result<bool> TaskStore::finishRunIn(std::int64_t runId, TaskStatus taskStatus,
                                    const TaskRunEntry& e, const std::string& volume,
                                    const std::string& op) {
    auto run = db_.prepare("SELECT task_name, run_due, run_started FROM task_runs "
                           "WHERE run_id = ?1 AND run_window = 0",
                           op);
    if (!run) {
        return std::unexpected(run.error());
    }
    run->bind(1, runId);
    if (run->step() != SQLITE_ROW) {
        return false; // its task was deleted meanwhile
    }
    const std::string name = run->text(0);
    const Instant last = readInstant(*run, 1).value_or(Instant{run->integer(2)});
    auto end = db_.prepare("UPDATE task_runs SET run_ended = ?1, run_status = ?2, "
                           "run_drive_absent = ?3, run_scanned = ?4, run_copied = ?5, "
                           "run_failed = ?6, run_bytes = ?7, run_process = '' WHERE run_id = ?8",
                           op);
    if (!end) {
        return std::unexpected(end.error());
    }
    bindInstant(*end, 1, e.ended);
    end->bind(2, statusText(e.status))
        .bind(3, std::int64_t{e.driveAbsent})
        .bind(4, e.scanned)
        .bind(5, e.copied)
        .bind(6, e.failed)
        .bind(7, e.bytes)
        .bind(8, runId);
    if (end->step() != SQLITE_DONE) {
        return db_.failure(op);
    }
    if (auto ok = addErrors(runId, e, op); !ok) {
        return std::unexpected(ok.error());
    }
    // The claim cleared the mark; a run that found the drive away sets it again.
    return applyRun(name, last, e.ended.value_or(last), taskStatus, volume, op,
                    e.driveAbsent ? std::optional<bool>(true) : std::nullopt);
}

Result<bool> TaskStore::applyRun(const std::string& name, const Instant& last, const Instant& ended,
                                 TaskStatus taskStatus, const std::string& volume,
                                 const std::string& op, std::optional<bool> absentMark) {
    auto rows = db_.prepare("SELECT rowid, task_interval FROM tasks "
                            "WHERE task_name = ?1 ORDER BY rowid LIMIT 1",
                            op);
    if (!rows) {
        return std::unexpected(rows.error());
    }
    rows->bind(1, name);
    if (rows->step() != SQLITE_ROW) {
        return false;
    }
    const auto rowid = rows->integer(0);
    const auto interval = TaskInterval::parse(rows->text(1));
    auto update = interval ? db_.prepare("UPDATE tasks SET task_lastdate = ?1, task_nextdate = ?2, "
                                         "task_success = ?3 WHERE rowid = ?4",
                                         op)
                           // An interval that cannot schedule keeps its run times.
                           : db_.prepare("UPDATE tasks SET task_success = ?3 WHERE rowid = ?4", op);
    if (!update) {
        return std::unexpected(update.error());
    }
    if (interval) {
        update->bind(1, last.seconds);
        update->bind(2, interval->nextRunTime(ended).seconds);
    }
    update->bind(3, statusText(taskStatus)).bind(4, rowid);
    if (update->step() != SQLITE_DONE) {
        return db_.failure(op);
    }
    if (!volume.empty()) {
        auto remember = db_.prepare("UPDATE tasks SET task_volume = ?1 WHERE rowid = ?2", op);
        if (!remember) {
            return std::unexpected(remember.error());
        }
        remember->bind(1, volume).bind(2, rowid);
        if (remember->step() != SQLITE_DONE) {
            return db_.failure(op);
        }
    }
    if (absentMark) {
        auto mark = db_.prepare("UPDATE tasks SET task_driveabsent = ?1 WHERE rowid = ?2", op);
        if (!mark) {
            return std::unexpected(mark.error());
        }
        mark->bind(1, std::int64_t{*absentMark}).bind(2, rowid);
        if (mark->step() != SQLITE_DONE) {
            return db_.failure(op);
        }
    }
    if (auto ok = keepNewestRuns(name, kHistoryPerTask, op); !ok) {
        return std::unexpected(ok.error());
    }
    return true;
}

Result<bool> TaskStore::finishRun(std::int64_t runId, TaskStatus taskStatus, const TaskRunEntry& e,
                                  const std::string& volume) {
    const std::string op = "cannot record the run of a task in";
    return inTransaction<bool>(
        op, [&]() -> Result<bool> { return finishRunIn(runId, taskStatus, e, volume, op); });
}

Result<bool> TaskStore::recordTaskRun(const std::string& name, TaskStatus status,
                                      const Instant& now, std::optional<Instant> due,
                                      const std::string& volume, const TaskRunEntry* history) {
    const std::string op = "cannot record the run of a task in";
    return inTransaction<bool>(op, [&]() -> Result<bool> {
        auto task = findTask(name);
        if (!task) {
            return std::unexpected(task.error());
        }
        if (!*task) {
            return false; // deleted meanwhile: nothing to record
        }
        const Instant last = due ? *due : (*task)->task_nextdate.value_or(now);
        if (history != nullptr) {
            TaskRunEntry entry = *history;
            entry.task_name = name;
            entry.window = false;
            auto id = insertRun(entry, last, {}, op);
            if (!id) {
                return std::unexpected(id.error());
            }
            if (auto ok = addErrors(*id, entry, op); !ok) {
                return std::unexpected(ok.error());
            }
        }
        return applyRun(name, last, now, status, volume, op,
                        history != nullptr && history->driveAbsent);
    });
}

Result<void> TaskStore::recordWindowRun(const TaskRunEntry& e) {
    const std::string op = "cannot record the run of the window in";
    return inTransaction<void>(op, [&]() -> Result<void> {
        TaskRunEntry entry = e;
        entry.window = true;
        auto id = insertRun(entry, std::nullopt, {}, op);
        if (!id) {
            return std::unexpected(id.error());
        }
        if (auto ok = addErrors(*id, entry, op); !ok) {
            return ok;
        }
        return keepNewestRuns({}, kHistoryPerTask, op);
    });
}

Result<bool> TaskStore::recordHistoryOnly(const TaskRunEntry& e) {
    const std::string op = "cannot record the " + e.trigger + " of the task in";
    return inTransaction<bool>(op, [&]() -> Result<bool> {
        auto task = db_.prepare("SELECT 1 FROM tasks WHERE task_name = ?1", op);
        if (!task) {
            return std::unexpected(task.error());
        }
        task->bind(1, e.task_name);
        if (task->step() != SQLITE_ROW) {
            return false;
        }
        TaskRunEntry entry = e;
        entry.window = false;
        auto id = insertRun(entry, std::nullopt, {}, op);
        if (!id) {
            return std::unexpected(id.error());
        }
        if (auto ok = addErrors(*id, entry, op); !ok) {
            return std::unexpected(ok.error());
        }
        if (auto ok = keepNewestRuns(e.task_name, kHistoryPerTask, op); !ok) {
            return std::unexpected(ok.error());
        }
        return true;
    });
}

Result<std::vector<std::string>> TaskStore::markInterrupted(const std::string& op) {
    auto running = db_.prepare("SELECT run_id, task_name, coalesce(run_due, run_started), "
                               "run_process FROM task_runs WHERE run_status = 'Running'",
                               op);
    auto mark = db_.prepare("UPDATE task_runs SET run_status = 'Interrupted', run_process = '' "
                            "WHERE run_id = ?1",
                            op);
    // The run that did not finish is still owed: its task falls due when that run was due.
    auto owe = db_.prepare("UPDATE tasks SET task_nextdate = min(coalesce(task_nextdate, ?1), ?1), "
                           "task_success = 'Interrupted' WHERE task_name = ?2",
                           op);
    if (!running || !mark || !owe) {
        return db_.failure(op);
    }
    std::vector<std::string> interrupted;
    int rc;
    while ((rc = running->step()) == SQLITE_ROW) {
        if (!ProcessIdentity::hasEnded(running->text(3))) {
            continue; // another scheduler is running it now
        }
        mark->reset();
        mark->bind(1, running->integer(0));
        owe->reset();
        owe->bind(1, running->integer(2)).bind(2, running->text(1));
        if (mark->step() != SQLITE_DONE || owe->step() != SQLITE_DONE) {
            return db_.failure(op);
        }
        interrupted.push_back(running->text(1));
    }
    if (rc != SQLITE_DONE) {
        return db_.failure(op);
    }
    return interrupted;
}

Result<std::vector<std::string>> TaskStore::rescheduleTasks(const Clock& clock) {
    const std::string op = "cannot reschedule tasks in";
    using Names = std::vector<std::string>;
    return inTransaction<Names>(op, [&]() -> Result<Names> {
        auto interrupted = markInterrupted(op);
        if (!interrupted) {
            return interrupted;
        }
        const std::set<std::string> owed(interrupted->begin(), interrupted->end());
        auto rows = db_.prepare(
            "SELECT rowid, task_interval, task_nextdate, task_catchup, task_name FROM tasks", op);
        auto update = db_.prepare("UPDATE tasks SET task_nextdate = ?1 WHERE rowid = ?2", op);
        if (!rows || !update) {
            return db_.failure(op);
        }
        while (rows->step() == SQLITE_ROW) {
            const auto interval = TaskInterval::parse(rows->text(1));
            if (!interval || owed.count(rows->text(4)) != 0) {
                continue;
            }
            // A task that catches up keeps its next run: one that has passed makes it due now.
            if (rows->integer(3) != 0 && !rows->isNull(2)) {
                continue;
            }
            update->reset();
            update->bind(1, interval->nextRunTime(clock.instant()).seconds);
            update->bind(2, rows->integer(0));
            if (update->step() != SQLITE_DONE) {
                return db_.failure(op);
            }
        }
        return interrupted;
    });
}

Result<std::vector<TaskStore::BroughtBack>> TaskStore::bringBackFarRuns(const Instant& now) {
    const std::string op = "cannot reschedule tasks in";
    // A next run is set at most one interval ahead; a minute more allows for a slow run.
    constexpr std::int64_t kSlack = 60;
    using List = std::vector<BroughtBack>;
    auto far = select("WHERE task_nextdate > CAST(?1 AS INTEGER)", op,
                      std::to_string(now.seconds + kSlack));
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
    if (found.empty()) {
        return found;
    }
    return inTransaction<List>(op, [&]() -> Result<List> {
        auto update = db_.prepare(
            "UPDATE tasks SET task_nextdate = ?1 WHERE task_name = ?2 AND task_nextdate = ?3", op);
        if (!update) {
            return std::unexpected(update.error());
        }
        List done;
        for (const auto& b : found) {
            update->reset();
            update->bind(1, b.now.seconds).bind(2, b.task).bind(3, b.was.seconds);
            if (update->step() != SQLITE_DONE) {
                return db_.failure(op);
            }
            if (db_.changes() > 0) {
                done.push_back(b);
            }
        }
        return done;
    });
}

Result<bool> TaskStore::makeDue(const std::string& name, const Instant& now) {
    const std::string op = "cannot schedule a task in";
    return inTransaction<bool>(op, [&]() -> Result<bool> {
        auto update = db_.prepare(
            "UPDATE tasks SET task_nextdate = ?1 WHERE task_name = ?2 AND task_paused = 0", op);
        if (!update) {
            return std::unexpected(update.error());
        }
        update->bind(1, now.seconds).bind(2, name);
        if (update->step() != SQLITE_DONE) {
            return db_.failure(op);
        }
        const bool changed = db_.changes() > 0;
        return changed;
    });
}

Result<bool> TaskStore::markDriveAbsent(const std::string& name) {
    const std::string op = "cannot mark a task's drive as away in";
    return inTransaction<bool>(op, [&]() -> Result<bool> {
        auto mark = db_.prepare("UPDATE tasks SET task_driveabsent = 1 WHERE task_name = ?1", op);
        if (!mark) {
            return std::unexpected(mark.error());
        }
        mark->bind(1, name);
        if (mark->step() != SQLITE_DONE) {
            return db_.failure(op);
        }
        const bool changed = db_.changes() > 0;
        return changed;
    });
}

Result<std::vector<TaskRecord>> TaskStore::onDriveTasks() {
    return select("WHERE task_ondrive = 1 AND task_paused = 0 ORDER BY rowid",
                  "cannot read tasks from");
}

Result<std::vector<std::string>> TaskStore::waitingForDrive() {
    const std::string op = "cannot read the run history from";
    // Each task's newest run that has ended, whoever ran it: its outcome decides. Restores and
    // verifications are not runs of the task and decide nothing.
    auto rows = db_.prepare(
        "SELECT t.task_name FROM tasks t WHERE t.task_paused = 0 AND (SELECT r.run_drive_absent "
        "FROM task_runs r "
        "WHERE r.task_name = t.task_name AND r.run_window = 0 AND r.run_status <> 'Running' "
        "AND r.run_trigger NOT IN ('restore', 'verify') "
        "ORDER BY r.run_id DESC LIMIT 1) = 1 ORDER BY t.rowid",
        op);
    if (!rows) {
        return std::unexpected(rows.error());
    }
    std::vector<std::string> names;
    int rc;
    while ((rc = rows->step()) == SQLITE_ROW) {
        names.push_back(rows->text(0));
    }
    if (rc != SQLITE_DONE) {
        return db_.failure(op);
    }
    return names;
}

Result<bool> TaskStore::claimDue(const std::string& name, const Instant& due,
                                 const Instant& provisionalNext) {
    const std::string op = "cannot claim a due task in";
    return inTransaction<bool>(
        op, [&]() -> Result<bool> { return moveDue(name, due, provisionalNext, op); });
}

Result<std::int64_t> TaskStore::dataVersion() {
    auto version = db_.prepare("PRAGMA data_version", "cannot read task database");
    if (!version) {
        return std::unexpected(version.error());
    }
    version->step();
    return version->integer(0);
}

} // namespace tavelin
