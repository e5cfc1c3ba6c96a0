#pragma once

#include "core/tasks/TaskRunEntry.h"
#include "core/util/Error.h"
#include "core/util/Instant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavelin {

class SqliteDatabase;

// The run history of tasks.db (task_runs and their kept failures). Each call is one part of
// a transaction that TaskStore opens; the reads need none.
class RunHistory {
  public:
    // The task and the time a claimed run stands for (its due time, else its start).
    struct Claimed {
        std::string task;
        Instant last;
    };
    // A run left "Running" by a process that has ended: its task and when the run was due.
    struct Interrupted {
        std::string task;
        std::int64_t due = 0;
    };

    explicit RunHistory(SqliteDatabase& db) : db_(&db) {}

    // A new row for `entry` (of no task for the window's own), with its kept failures. Its id.
    Result<std::int64_t> add(const TaskRunEntry& entry, const std::optional<Instant>& due,
                             const std::string& process, const std::string& op);
    // Ends the claimed run `runId` as `entry` says. Nothing when it no longer exists.
    Result<std::optional<Claimed>> end(std::int64_t runId, const TaskRunEntry& entry,
                                       const std::string& op);
    // Runs left "Running" by ended processes become "Interrupted".
    Result<std::vector<Interrupted>> markInterrupted(const std::string& op);
    // The task's runs go with it to its new name (a run still going too).
    Result<void> rename(const std::string& from, const std::string& to, const std::string& op);
    // Removes all but the newest `keep` runs of a task ("": the window's) (0: all of them).
    Result<void> keepNewest(const std::string& task, int keep, const std::string& op);

    // Newest first: every run (`task` empty, `windowOnly` false), the window's own, or a task's.
    Result<std::vector<TaskRunEntry>> read(const std::string& task, bool windowOnly, int limit,
                                           const std::string& op);
    // Tasks whose last finished run found their drive absent, not paused, in saved order.
    Result<std::vector<std::string>> waitingForDrive(const std::string& op);

  private:
    Result<void> addErrors(std::int64_t runId, const TaskRunEntry& entry, const std::string& op);

    SqliteDatabase* db_;
};

} // namespace tavelin
