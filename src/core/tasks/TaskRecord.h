#pragma once

#include "core/tasks/TaskStatus.h"
#include "core/util/Instant.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavelin {

// One row of the table `tasks`.
struct TaskRecord {
    std::string task_name;
    std::string task_source;
    std::string task_destination;
    bool task_subfolders = false;
    std::string task_interval; // "hh:mm"
    std::optional<Instant> task_lastdate;
    std::optional<Instant> task_nextdate;
    TaskStatus task_success = TaskStatus::NotRun; // never Stopped or Running
    std::string task_filetypes = "*.*";
    bool task_uncpath = false;
    // A run missed while no scheduler ran is made up soon after the next start.
    bool task_catchup = true;
    // UUID of the file system the destination lies on; empty when it has none or is not known.
    std::string task_volume;
    // Also runs once its source has been quiet for task_settle seconds after a change.
    bool task_onchange = false;
    int task_settle = 10;
    // Replaced destination files are kept; versions kept longer than task_versionsdays days
    // ago (0: never) are removed at the end of a run.
    bool task_keepversions = false;
    int task_versionsdays = 0;
    // A paused task is never due and keeps its status; it resumes one interval after resuming.
    bool task_paused = false;
    // Also runs once soon after its destination's drive (task_volume) is mounted.
    bool task_ondrive = false;
    // Its drive was seen away since its last run began: the drive's return owes a run (for a
    // task_ondrive task), also when it came back while nothing watched.
    bool task_driveabsent = false;
    // Bytes written per second at most; 0: no limit.
    std::int64_t task_limit_rate = 0;
    // The file holding the login for a typed network destination (never the password itself).
    std::string task_credentials;
    // What its runs leave out (ExclusionRules), "" for nothing.
    std::string task_exclude = {};

    bool operator==(const TaskRecord&) const = default;
};

} // namespace tavelin
