#pragma once

#include "core/util/Error.h"

#include <cstdint>
#include <string>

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
class TaskFileSchema {
  public:
    static constexpr std::int64_t kVersion = 6;

    // Brings the file to kVersion, one step at a time. A file the user cannot write is
    // usable only when it needs no step; a newer file is refused.
    static Result<void> upgrade(SqliteDatabase& db);
    // The version the file is at (0 without `meta`).
    static Result<std::int64_t> version(SqliteDatabase& db, const std::string& operation);

  private:
    // The largest user_version a build before the ladder wrote.
    static constexpr std::int64_t kLastLegacyVersion = 6;

    static Result<void> step(SqliteDatabase& db, std::int64_t to, const std::string& operation);
    static Result<void> toVersion1(SqliteDatabase& db, const std::string& operation);
    static Result<void> toVersion2(SqliteDatabase& db, const std::string& operation);
    static Result<void> toVersion3(SqliteDatabase& db, const std::string& operation);
    static Result<void> toVersion4(SqliteDatabase& db, const std::string& operation);
    static Result<void> toVersion5(SqliteDatabase& db, const std::string& operation);
    static Result<void> toVersion6(SqliteDatabase& db, const std::string& operation);
};

} // namespace tavelin
