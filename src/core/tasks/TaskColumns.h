#pragma once

#include "core/tasks/TaskColumn.h"
#include "core/tasks/TaskRecord.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace tavelin {

class SqliteStatement;

// The columns of the table `tasks` and what is made from them. A new task option is one entry
// of kAll (and its field in TaskRecord); a `since` above kVersion's brings an upgrade step.
class TaskColumns {
  public:
    using Shown = TaskColumn::Shown;

    // Text columns of a hand-edited file may be NULL: they read as the record's default.
    static constexpr std::string_view kText = "TEXT NOT NULL DEFAULT ''";
    static constexpr std::string_view kZero = "INTEGER NOT NULL DEFAULT 0";

    // In the order of SELECT and of the JSON. A column added later names the version whose upgrade
    // adds it, with the value every task of an earlier file gets: the one it ran with before.
    static constexpr std::array kAll = std::to_array<TaskColumn>({
        {.name = "task_name",
         .definition = "TEXT NOT NULL",
         .field = &TaskRecord::task_name,
         .since = 0,
         .jsonKey = "task_name",
         .heading = "NAME",
         .shown = Shown::Name},
        {.name = "task_source",
         .definition = kText,
         .field = &TaskRecord::task_source,
         .since = 0,
         .jsonKey = "task_source",
         .heading = "SOURCE",
         .shown = Shown::Text},
        {.name = "task_destination",
         .definition = kText,
         .field = &TaskRecord::task_destination,
         .since = 0,
         .jsonKey = "task_destination",
         .heading = "DESTINATION",
         .shown = Shown::Text},
        {.name = "task_subfolders",
         .definition = kZero,
         .field = &TaskRecord::task_subfolders,
         .since = 0,
         .jsonKey = "task_subfolders",
         .heading = "",
         .shown = Shown::Not},
        {.name = "task_interval",
         .definition = kText,
         .field = &TaskRecord::task_interval,
         .since = 0,
         .jsonKey = "task_interval",
         .heading = "EVERY",
         .shown = Shown::Interval},
        {.name = "task_lastdate",
         .definition = "INTEGER",
         .field = &TaskRecord::task_lastdate,
         .since = 0,
         .jsonKey = "task_lastdate",
         .heading = "LAST TIME",
         .shown = Shown::LastRun},
        {.name = "task_nextdate",
         .definition = "INTEGER",
         .field = &TaskRecord::task_nextdate,
         .since = 0,
         .jsonKey = "task_nextdate",
         .heading = "NEXT TIME",
         .shown = Shown::NextRun},
        {.name = "task_success",
         .definition = "TEXT NOT NULL DEFAULT '-'",
         .field = &TaskRecord::task_success,
         .since = 0,
         .jsonKey = "task_success",
         .heading = "STATUS",
         .shown = Shown::Status},
        {.name = "task_filetypes",
         .definition = "TEXT NOT NULL DEFAULT '*.*'",
         .field = &TaskRecord::task_filetypes,
         .since = 0,
         .jsonKey = "task_filetypes",
         .heading = "",
         .shown = Shown::Not},
        {.name = "task_uncpath",
         .definition = kZero,
         .field = &TaskRecord::task_uncpath,
         .since = 0,
         .jsonKey = "task_uncpath",
         .heading = "",
         .shown = Shown::Not},
        {.name = "task_catchup",
         .definition = kZero,
         .field = &TaskRecord::task_catchup,
         .since = 0,
         .jsonKey = "task_catchup",
         .heading = "",
         .shown = Shown::Not},
        {.name = "task_volume",
         .definition = kText,
         .field = &TaskRecord::task_volume,
         .since = 0,
         .jsonKey = "",
         .heading = "",
         .shown = Shown::Not},
        {.name = "task_onchange",
         .definition = kZero,
         .field = &TaskRecord::task_onchange,
         .since = 0,
         .jsonKey = "task_onchange",
         .heading = "",
         .shown = Shown::Not},
        {.name = "task_settle",
         .definition = "INTEGER NOT NULL DEFAULT 10",
         .field = &TaskRecord::task_settle,
         .since = 0,
         .jsonKey = "task_settle",
         .heading = "",
         .shown = Shown::Not},
        {.name = "task_keepversions",
         .definition = kZero,
         .field = &TaskRecord::task_keepversions,
         .since = 0,
         .jsonKey = "task_keepversions",
         .heading = "",
         .shown = Shown::Not},
        {.name = "task_versionsdays",
         .definition = kZero,
         .field = &TaskRecord::task_versionsdays,
         .since = 0,
         .jsonKey = "task_versionsdays",
         .heading = "",
         .shown = Shown::Not},

        // None paused.
        {.name = "task_paused",
         .definition = kZero,
         .field = &TaskRecord::task_paused,
         .since = 3,
         .jsonKey = "paused",
         .heading = "",
         .shown = Shown::Not},

        // Not on their drive's return, which has not been seen away yet; at full speed.
        {.name = "task_ondrive",
         .definition = kZero,
         .field = &TaskRecord::task_ondrive,
         .since = 6,
         .jsonKey = "task_ondrive",
         .heading = "ON DRIVE",
         .shown = Shown::YesNo},
        {.name = "task_driveabsent",
         .definition = kZero,
         .field = &TaskRecord::task_driveabsent,
         .since = 6,
         .jsonKey = "",
         .heading = "",
         .shown = Shown::Not},
        {.name = "task_limit_rate",
         .definition = kZero,
         .field = &TaskRecord::task_limit_rate,
         .since = 6,
         .jsonKey = "task_limit_rate",
         .heading = "LIMIT",
         .shown = Shown::Rate},

        // Only the path of a login file: a password is never kept in the task file.
        {.name = "task_credentials",
         .definition = kText,
         .field = &TaskRecord::task_credentials,
         .since = 4,
         .jsonKey = "",
         .heading = "",
         .shown = Shown::Not},

        // Leaving nothing out.
        {.name = "task_exclude",
         .definition = kText,
         .field = &TaskRecord::task_exclude,
         .since = 5,
         .jsonKey = "task_exclude",
         .heading = "",
         .shown = Shown::Not},
    });

    // The latest file version a column needs.
    static constexpr int kLatestSince = [] {
        int latest = 0;
        for (const auto& c : kAll) {
            latest = std::max(latest, c.since);
        }
        return latest;
    }();

    // The fields of a row, bound to consecutive parameters (SqliteDatabase::run takes it).
    struct Values {
        const TaskRecord& row;
        // Binds from ?first on; the next free parameter.
        int bindFrom(SqliteStatement& s, int first) const;
    };

    // "task_name, task_source, …": every column, in the table's order.
    static std::string list();
    // "?1, ?2, …": one parameter per column, in the same order.
    static std::string parameters();
    // "task_name = ?1, task_source = ?2, …".
    static std::string assignments();
    // The table as a new file gets it.
    static std::string createTable();
    // The ADD COLUMN statements of the upgrade to `version`.
    static std::vector<std::string> addedIn(int version);

    static Values values(const TaskRecord& row) { return Values{row}; }
    // A row selected with list().
    static TaskRecord read(const SqliteStatement& s);
};

} // namespace tavelin
