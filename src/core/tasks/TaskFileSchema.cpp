/*
 * Brings a task database of any earlier layout to the current one, or builds a new file at it
 * directly. The version is read from the meta table, or from user_version for files from before
 * the ladder. upgrade() then runs one step per version through inStep(), each in its own
 * transaction. inStep() re-reads the version under the lock, runs the step's body and records the
 * new version in meta before committing. Steps 1, 2 and 7 rebuild tables or data, and every step
 * also adds the columns TaskColumns gives for its version. Tasks renamed to end duplicate names
 * are passed back to the caller.
 */
#include "core/tasks/TaskFileSchema.h"

#include "core/tasks/SqliteDatabase.h"
#include "core/tasks/SqliteTransaction.h"
#include "core/util/Instant.h"

#include <optional>
#include <set>
#include <sqlite3.h>
#include <string>
#include <utility>

namespace tavelin {

namespace {

// Version 1: the tables as the column-by-column upgrade left them.
const char* const kTasksV1 = R"(
CREATE TABLE tasks (
    task_name        TEXT NOT NULL,
    task_source      TEXT NOT NULL DEFAULT '',
    task_destination TEXT NOT NULL DEFAULT '',
    task_subfolders  INTEGER NOT NULL DEFAULT 0,
    task_interval    TEXT NOT NULL DEFAULT '',
    task_lastdate    TEXT,
    task_nextdate    TEXT,
    task_success     TEXT NOT NULL DEFAULT '-',
    task_filetypes   TEXT NOT NULL DEFAULT '*.*',
    task_uncpath     INTEGER NOT NULL DEFAULT 0,
    task_catchup     INTEGER NOT NULL DEFAULT 0,
    task_volume      TEXT NOT NULL DEFAULT '',
    task_onchange    INTEGER NOT NULL DEFAULT 0,
    task_settle      INTEGER NOT NULL DEFAULT 10,
    task_keepversions INTEGER NOT NULL DEFAULT 0,
    task_versionsdays INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS tasks_by_nextdate ON tasks(task_nextdate);
)";

// IF NOT EXISTS keeps the run tables an older file already has, with their rows, when that file
// reaches version 1.
const char* const kHistoryV1 = R"(
CREATE TABLE IF NOT EXISTS task_runs (
    run_id      INTEGER PRIMARY KEY,
    task_name   TEXT NOT NULL,
    run_trigger TEXT NOT NULL,
    run_started TEXT NOT NULL,
    run_ended   TEXT NOT NULL,
    run_status  TEXT NOT NULL,
    run_scanned INTEGER NOT NULL,
    run_copied  INTEGER NOT NULL,
    run_failed  INTEGER NOT NULL,
    run_bytes   INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS task_runs_by_task ON task_runs(task_name, run_id);
CREATE TABLE IF NOT EXISTS task_run_errors (
    run_id       INTEGER NOT NULL,
    error_path   TEXT NOT NULL,
    error_reason TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS task_run_errors_by_run ON task_run_errors(run_id);
)";

// Columns that builds before the ladder added, in the order they came.
const std::pair<const char*, const char*> kAddedColumnsV1[] = {
    {"task_filetypes", "TEXT NOT NULL DEFAULT '*.*'"},
    {"task_uncpath", "INTEGER NOT NULL DEFAULT 0"},
    {"task_catchup", "INTEGER NOT NULL DEFAULT 0"},
    {"task_volume", "TEXT NOT NULL DEFAULT ''"},
    {"task_onchange", "INTEGER NOT NULL DEFAULT 0"},
    {"task_settle", "INTEGER NOT NULL DEFAULT 10"},
    {"task_keepversions", "INTEGER NOT NULL DEFAULT 0"},
    {"task_versionsdays", "INTEGER NOT NULL DEFAULT 0"},
};

// Version 2: times are seconds since the epoch (UTC). A run is a row from its claim on
// (status "Running", no end, the process that runs it); the window's own runs are rows of no
// task (run_window = 1, task_name empty, which no task can be named).
const char* const kTasksV2 = R"(
CREATE TABLE tasks_v2 (
    task_name        TEXT NOT NULL,
    task_source      TEXT NOT NULL DEFAULT '',
    task_destination TEXT NOT NULL DEFAULT '',
    task_subfolders  INTEGER NOT NULL DEFAULT 0,
    task_interval    TEXT NOT NULL DEFAULT '',
    task_lastdate    INTEGER,
    task_nextdate    INTEGER,
    task_success     TEXT NOT NULL DEFAULT '-',
    task_filetypes   TEXT NOT NULL DEFAULT '*.*',
    task_uncpath     INTEGER NOT NULL DEFAULT 0,
    task_catchup     INTEGER NOT NULL DEFAULT 0,
    task_volume      TEXT NOT NULL DEFAULT '',
    task_onchange    INTEGER NOT NULL DEFAULT 0,
    task_settle      INTEGER NOT NULL DEFAULT 10,
    task_keepversions INTEGER NOT NULL DEFAULT 0,
    task_versionsdays INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE task_runs_v2 (
    run_id           INTEGER PRIMARY KEY,
    task_name        TEXT NOT NULL,
    run_window       INTEGER NOT NULL DEFAULT 0,
    run_trigger      TEXT NOT NULL,
    run_started      INTEGER NOT NULL,
    run_ended        INTEGER,
    run_due          INTEGER,
    run_process      TEXT NOT NULL DEFAULT '',
    run_status       TEXT NOT NULL,
    run_drive_absent INTEGER NOT NULL DEFAULT 0,
    run_scanned      INTEGER NOT NULL DEFAULT 0,
    run_copied       INTEGER NOT NULL DEFAULT 0,
    run_failed       INTEGER NOT NULL DEFAULT 0,
    run_bytes        INTEGER NOT NULL DEFAULT 0
);
)";

// Rows keep their rowid and run_id so the date rewrites that follow can find each old row's copy.
// Both task dates stay NULL and run_started stays 0 until those rewrites fill them. A run is
// marked drive-absent when one of its errors gives that reason.
const char* const kCopyV2 = R"(
INSERT INTO tasks_v2 (rowid, task_name, task_source, task_destination, task_subfolders,
    task_interval, task_lastdate, task_nextdate, task_success, task_filetypes, task_uncpath,
    task_catchup, task_volume, task_onchange, task_settle, task_keepversions, task_versionsdays)
SELECT rowid, task_name, task_source, task_destination, task_subfolders, task_interval,
    NULL, NULL, task_success, task_filetypes, task_uncpath, task_catchup, task_volume,
    task_onchange, task_settle, task_keepversions, task_versionsdays FROM tasks;
INSERT INTO task_runs_v2 (run_id, task_name, run_trigger, run_started, run_ended, run_status,
    run_scanned, run_copied, run_failed, run_bytes)
SELECT run_id, task_name, run_trigger, 0, NULL, run_status, run_scanned, run_copied,
    run_failed, run_bytes FROM task_runs;
UPDATE task_runs_v2 SET run_drive_absent = 1 WHERE run_id IN
    (SELECT run_id FROM task_run_errors WHERE error_reason = 'destination drive is not connected');
)";

// Dropping the old tables drops their indexes too, which frees the index names for the renamed
// tables.
const char* const kSwapV2 = R"(
DROP TABLE tasks;
DROP TABLE task_runs;
ALTER TABLE tasks_v2 RENAME TO tasks;
ALTER TABLE task_runs_v2 RENAME TO task_runs;
CREATE INDEX tasks_by_nextdate ON tasks(task_nextdate);
CREATE INDEX task_runs_by_task ON task_runs(task_name, run_id);
CREATE INDEX task_runs_running ON task_runs(run_status) WHERE run_status = 'Running';
)";

// The history and the indexes as a file at the latest version has them (a new file gets these;
// an earlier one comes to the same by the steps).
const char* const kLatestRest = R"(
CREATE INDEX tasks_by_nextdate ON tasks(task_nextdate);
CREATE UNIQUE INDEX tasks_by_name ON tasks(task_name);
CREATE TABLE task_runs (
    run_id           INTEGER PRIMARY KEY,
    task_name        TEXT NOT NULL,
    run_window       INTEGER NOT NULL DEFAULT 0,
    run_trigger      TEXT NOT NULL,
    run_started      INTEGER NOT NULL,
    run_ended        INTEGER,
    run_due          INTEGER,
    run_process      TEXT NOT NULL DEFAULT '',
    run_status       TEXT NOT NULL,
    run_drive_absent INTEGER NOT NULL DEFAULT 0,
    run_scanned      INTEGER NOT NULL DEFAULT 0,
    run_copied       INTEGER NOT NULL DEFAULT 0,
    run_failed       INTEGER NOT NULL DEFAULT 0,
    run_bytes        INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX task_runs_by_task ON task_runs(task_name, run_id);
CREATE INDEX task_runs_running ON task_runs(run_status) WHERE run_status = 'Running';
CREATE TABLE task_run_errors (
    run_id       INTEGER NOT NULL,
    error_path   TEXT NOT NULL,
    error_reason TEXT NOT NULL
);
CREATE INDEX task_run_errors_by_run ON task_run_errors(run_id);
CREATE TABLE meta (meta_key TEXT PRIMARY KEY, meta_value NOT NULL);
PRAGMA user_version = 7;
)";

// A date-time as builds before the ladder stored it: "yyyy-mm-dd hh:mm:ss" local time, or in
// a still older file "dd.mm.yyyy hh:mm:ss".
std::optional<LocalDateTime> readLocalText(const SqliteStatement& s, int column) {
    // A text is tried first in the "yyyy-mm-dd" form, then in the "dd.mm.yyyy" one.
    if (s.isNull(column)) {
        return std::nullopt;
    }
    const std::string text = s.text(column);
    if (auto t = LocalDateTime::parseStorage(text)) {
        return t;
    }
    return LocalDateTime::parseDisplay(text);
}

// Writes the date back in the storage form, so a "dd.mm.yyyy" value comes out as "yyyy-mm-dd …",
// and an empty value binds NULL.
void bindLocalText(SqliteStatement& s, int index, const std::optional<LocalDateTime>& t) {
    if (t) {
        s.bind(index, t->storage());
    } else {
        s.bindNull(index);
    }
}

void bindInstant(SqliteStatement& s, int index, const std::optional<LocalDateTime>& t) {
    if (t) {
        s.bind(index, Instant::fromLocal(*t).seconds);
    } else {
        s.bindNull(index);
    }
}

// Rewrites two date columns of every row of `table`, read from `from`, with `write`.
template <class Write>
Result<void> rewriteDates(SqliteDatabase& db, const std::string& readSql,
                          const std::string& updateSql, const std::string& op, Write write) {
    // Both statements are prepared before any row is written. The read must give the key in column
    // 0 and the dates in columns 1 and 2. The update takes the dates as ?1 and ?2 and the key as
    // ?3.
    auto rows = db.prepare(readSql, op);
    auto update = db.prepare(updateSql, op);
    if (!rows || !update) {
        return db.failure(op);
    }
    int rc;
    while ((rc = rows->step()) == SQLITE_ROW) {
        update->reset();
        write(*update, 1, readLocalText(*rows, 1));
        write(*update, 2, readLocalText(*rows, 2));
        update->bind(3, rows->integer(0));
        if (update->step() != SQLITE_DONE) {
            return db.failure(op);
        }
    }
    // A read ending in anything but SQLITE_DONE fails the step before its transaction is
    // committed.
    if (rc != SQLITE_DONE) {
        return db.failure(op);
    }
    return {};
}

} // namespace

// Meta with schema_version 7 gives 7, and meta without that row gives 0. No meta and a
// user_version not above kLastLegacyVersion gives 0, so the ladder starts at step 1. No meta and a
// larger user_version gives kVersion + 1, which upgrade() refuses as newer.
Result<std::int64_t> TaskFileSchema::version(SqliteDatabase& db, const std::string& operation) {
    auto hasMeta =
        db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'meta'", operation);
    if (!hasMeta) {
        return std::unexpected(hasMeta.error());
    }
    if (hasMeta->step() != SQLITE_ROW) {
        // Before the ladder the version was user_version, at most 6; a larger one without
        // `meta` is from a build after this one.
        auto legacy = db.prepare("PRAGMA user_version", operation);
        if (!legacy) {
            return std::unexpected(legacy.error());
        }
        legacy->step();
        return legacy->integer(0) <= kLastLegacyVersion ? 0 : kVersion + 1;
    }
    auto value =
        db.prepare("SELECT meta_value FROM meta WHERE meta_key = 'schema_version'", operation);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (value->step() != SQLITE_ROW) {
        return 0;
    }
    return value->integer(0);
}

// The newer-version check comes before the read-only one, so a newer file is reported as such even
// when it cannot be written. A current file is opened with no transaction.
Result<std::vector<TaskFileSchema::Renamed>> TaskFileSchema::upgrade(SqliteDatabase& db) {
    const std::string op = "cannot prepare task database";
    std::vector<Renamed> renamed;
    auto current = version(db, op);
    if (!current) {
        return std::unexpected(current.error());
    }
    if (*current > kVersion) {
        return fail("cannot open task database '" + db.path() +
                        "': it was written by a newer version of Tavelin",
                    Error::Kind::Database);
    }
    if (*current == kVersion) {
        return renamed;
    }
    if (db.readOnly()) {
        return fail("cannot open task database '" + db.path() +
                        "': it needs an upgrade, and the file or its folder is read-only for you",
                    Error::Kind::Database);
    }
    auto tables =
        db.query<bool>("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tasks'", op,
                       [](const SqliteStatement&) { return true; });
    if (!tables) {
        return std::unexpected(tables.error());
    }
    // Version 0 with no tasks table is an empty file and is built at kVersion in one step. Version
    // 0 with a tasks table climbs from step 1, which adds the columns it lacks.
    if (*current == 0 && tables->empty()) {
        if (auto ok = inStep(db, kVersion, op, [&] { return createLatest(db, op); }); !ok) {
            return std::unexpected(ok.error());
        }
        return renamed;
    }
    // Each step commits on its own, so after a failure the steps already done stay done. The next
    // open starts after the last committed step.
    for (std::int64_t to = *current + 1; to <= kVersion; ++to) {
        if (auto ok = step(db, to, op, renamed); !ok) {
            return std::unexpected(ok.error());
        }
    }
    return renamed;
}

// The step's changes and the record of its version go into the file in the same commit.
template <class Body>
Result<void> TaskFileSchema::inStep(SqliteDatabase& db, std::int64_t to,
                                    const std::string& operation, Body body) {
    auto tx = SqliteTransaction::begin(db, operation);
    if (!tx) {
        return std::unexpected(tx.error());
    }
    // Another program may have taken this step while this one waited for the lock.
    auto current = version(db, operation);
    if (!current) {
        return std::unexpected(current.error());
    }
    // Nothing has been written yet, so returning here leaves the file as the other program left
    // it, and the ladder goes on.
    if (*current >= to) {
        return {};
    }
    if (auto done = body(); !done) {
        return done;
    }
    // OR REPLACE on the meta_key primary key: the first step makes the row and each later step
    // overwrites it.
    if (auto ok = db.run("INSERT OR REPLACE INTO meta (meta_key, meta_value) "
                         "VALUES ('schema_version', ?1)",
                         operation, to);
        !ok) {
        return std::unexpected(ok.error());
    }
    return tx->commit();
}

Result<void> TaskFileSchema::step(SqliteDatabase& db, std::int64_t to, const std::string& operation,
                                  std::vector<Renamed>& renamed) {
    // Other versions have no body and only add their columns: with kAll as it stands, task_paused
    // at 3, task_credentials at 4, task_exclude at 5 and three columns at 6.
    return inStep(db, to, operation, [&]() -> Result<void> {
        auto done = to == 1   ? toVersion1(db, operation)
                    : to == 2 ? toVersion2(db, operation)
                    : to == 7 ? toVersion7(db, operation, renamed)
                              : Result<void>();
        if (!done) {
            return done;
        }
        // The columns that came with this version, each with the value earlier tasks ran with.
        for (const auto& sql : TaskColumns::addedIn(static_cast<int>(to))) {
            if (auto ok = db.exec(sql, operation); !ok) {
                return ok;
            }
        }
        return {};
    });
}

// A new file gets every column of kAll at once, with the same definitions the ADD COLUMN steps
// use.
Result<void> TaskFileSchema::createLatest(SqliteDatabase& db, const std::string& op) {
    if (auto ok = db.exec(TaskColumns::createTable(), op); !ok) {
        return ok;
    }
    return db.exec(kLatestRest, op);
}

Result<void> TaskFileSchema::toVersion1(SqliteDatabase& db, const std::string& op) {
    // table_info gives one row per column, with the name in column 1. It gives no rows when the
    // table does not exist, which is how a missing table is told apart.
    auto columns = db.prepare("PRAGMA table_info(tasks)", op);
    if (!columns) {
        return std::unexpected(columns.error());
    }
    bool hasTable = false;
    std::set<std::string> present;
    while (columns->step() == SQLITE_ROW) {
        hasTable = true;
        present.insert(columns->text(1));
    }
    if (!hasTable) {
        if (auto ok = db.exec(kTasksV1, op); !ok) {
            return ok;
        }
    } else {
        // An older file: add the columns it lacks, keep every row. Existing tasks do not catch
        // up (they never did) and have no known volume until their next good run.
        for (const auto& [column, definition] : kAddedColumnsV1) {
            if (present.count(column) != 0) {
                continue;
            }
            if (auto ok = db.exec(
                    std::string("ALTER TABLE tasks ADD COLUMN ") + column + " " + definition, op);
                !ok) {
                return ok;
            }
        }
        // Date-times in the old "dd.mm.yyyy" form do not sort; store them sortably.
        if (auto ok = rewriteDates(
                db, "SELECT rowid, task_lastdate, task_nextdate FROM tasks",
                "UPDATE tasks SET task_lastdate = ?1, task_nextdate = ?2 WHERE rowid = ?3", op,
                bindLocalText);
            !ok) {
            return ok;
        }
        if (auto ok =
                db.exec("CREATE INDEX IF NOT EXISTS tasks_by_nextdate ON tasks(task_nextdate)", op);
            !ok) {
            return ok;
        }
    }
    // Runs after either branch, so both new and older files get the run tables and the meta table
    // inStep() writes into.
    if (auto ok = db.exec(kHistoryV1, op); !ok) {
        return ok;
    }
    return db.exec("CREATE TABLE meta (meta_key TEXT PRIMARY KEY, meta_value NOT NULL)", op);
}

Result<void> TaskFileSchema::toVersion2(SqliteDatabase& db, const std::string& op) {
    // The v2 tables are built beside the old ones, so the old text dates can still be read while
    // the new rows are filled.
    for (const char* sql : {kTasksV2, kCopyV2}) {
        if (auto ok = db.exec(sql, op); !ok) {
            return ok;
        }
    }
    // Local times become instants once, here, read as the zone reads them now.
    if (auto ok = rewriteDates(
            db, "SELECT rowid, task_lastdate, task_nextdate FROM tasks",
            "UPDATE tasks_v2 SET task_lastdate = ?1, task_nextdate = ?2 WHERE rowid = ?3", op,
            bindInstant);
        !ok) {
        return ok;
    }
    // run_started is NOT NULL, so coalesce keeps the copied 0 where the old text cannot be read;
    // run_ended may stay NULL.
    if (auto ok = rewriteDates(db, "SELECT run_id, run_started, run_ended FROM task_runs",
                               "UPDATE task_runs_v2 SET run_started = coalesce(?1, 0), run_ended = "
                               "?2 WHERE run_id = ?3",
                               op, bindInstant);
        !ok) {
        return ok;
    }
    if (auto ok = db.exec(kSwapV2, op); !ok) {
        return ok;
    }
    // Builds before the ladder read only this number: they refuse the file rather than
    // misread its times.
    return db.exec("PRAGMA user_version = 7", op);
}

Result<void> TaskFileSchema::toVersion7(SqliteDatabase& db, const std::string& op,
                                        std::vector<Renamed>& renamed) {
    // A name held twice (an older build let that happen): the first task keeps it, each other
    // becomes "name (2)", "name (3)", … (a name no task has). The run history stays with the
    // first: every run under that name was counted to it (the others could not be told apart).
    struct Row {
        std::int64_t rowid;
        std::string name;
    };
    // The ORDER BY groups each name's rows with the lowest rowid first, which is the row the loop
    // leaves alone. Names held once are not selected.
    auto twice = db.query<Row>(
        "SELECT rowid, task_name FROM tasks WHERE task_name IN (SELECT task_name FROM tasks "
        "GROUP BY task_name HAVING count(*) > 1) ORDER BY task_name, rowid",
        op, [](const SqliteStatement& s) {
            return Row{s.integer(0), s.text(1)};
        });
    if (!twice) {
        return std::unexpected(twice.error());
    }
    const std::string* previous = nullptr;
    for (const auto& row : *twice) {
        if (previous == nullptr || *previous != row.name) {
            previous = &row.name; // the first keeps its name
            continue;
        }
        // Tasks "Docs" at rowids 4, 9 and 12 with no "Docs (n)" yet: 4 keeps its name and 9
        // becomes "Docs (2)". For 12, "Docs (2)" is now taken, so it becomes "Docs (3)".
        for (int n = 2;; ++n) {
            const std::string name = row.name + " (" + std::to_string(n) + ")";
            auto taken = db.query<bool>(
                "SELECT 1 FROM tasks WHERE task_name = ?1", op,
                [](const SqliteStatement&) { return true; }, name);
            if (!taken) {
                return std::unexpected(taken.error());
            }
            if (!taken->empty()) {
                continue;
            }
            if (auto ok =
                    db.run("UPDATE tasks SET task_name = ?1 WHERE rowid = ?2", op, name, row.rowid);
                !ok) {
                return std::unexpected(ok.error());
            }
            renamed.push_back(Renamed{row.name, name});
            break;
        }
    }
    // Built only after the renames, since a unique index cannot be made while a name is held
    // twice. From here the file itself refuses a second task of the same name.
    return db.exec("CREATE UNIQUE INDEX tasks_by_name ON tasks(task_name)", op);
}

} // namespace tavelin
