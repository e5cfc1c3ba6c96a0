#pragma once

#include "core/tasks/TaskColumns.h"
#include "core/util/Error.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tavelin {

class SqliteDatabase;

// The task file's version ladder. The `meta` table holds the version; every version is one
// step, run in one transaction, so a file is always at one version and every earlier file
// comes up the same way.
//   0: any file from before the ladder (no `meta`), or a new empty one
//   1: the tables as they were when the ladder began (dates as local text)
//   2: times as UTC instants; runs recorded from their claim; the window's own runs
//   3: a task can be paused (task_paused)
//   4: a task's login for its network destination (task_credentials, a file's path)
//   5: what a task leaves out (task_exclude)
//   6: runs when the drive is plugged in (task_ondrive, task_driveabsent) and a write rate
//      limit (task_limit_rate)
//   7: a task's name is unique (an index); duplicates an earlier file holds are renamed
// Steps 3 to 6 and any later one add the columns TaskColumns names for them. A new file is
// made at kVersion at once, its table from TaskColumns.
class TaskFileSchema {
  public:
    static constexpr std::int64_t kVersion = std::max<std::int64_t>(7, TaskColumns::kLatestSince);

    // A task that had the name of an earlier one in the file, and the name it has now.
    struct Renamed {
        std::string from;
        std::string to;
        bool operator==(const Renamed&) const = default;
    };

    // Brings the file to kVersion, one step at a time. A file the user cannot write is
    // usable only when it needs no step; a newer file is refused. The tasks renamed on the way.
    static Result<std::vector<Renamed>> upgrade(SqliteDatabase& db);
    // The version the file is at (0 without `meta`).
    static Result<std::int64_t> version(SqliteDatabase& db, const std::string& operation);

  private:
    // The largest user_version a build before the ladder wrote.
    static constexpr std::int64_t kLastLegacyVersion = 6;

    // Runs `body` and records `to` as the file's version, in one transaction, unless another
    // program got there first.
    template <class Body>
    static Result<void> inStep(SqliteDatabase& db, std::int64_t to, const std::string& operation,
                               Body body);
    static Result<void> step(SqliteDatabase& db, std::int64_t to, const std::string& operation,
                             std::vector<Renamed>& renamed);
    static Result<void> createLatest(SqliteDatabase& db, const std::string& operation);
    static Result<void> toVersion1(SqliteDatabase& db, const std::string& operation);
    static Result<void> toVersion2(SqliteDatabase& db, const std::string& operation);
    static Result<void> toVersion7(SqliteDatabase& db, const std::string& operation,
                                   std::vector<Renamed>& renamed);
};

} // namespace tavelin
