#pragma once

#include "core/copy/FileFailure.h"
#include "core/tasks/TaskStatus.h"
#include "core/util/Instant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavelin {

// One run of a task (or of the window's own selection) as the history keeps it.
struct TaskRunEntry {
    // What started a run.
    static constexpr const char* kSchedule = "schedule";
    static constexpr const char* kCatchUp = "catch-up";
    static constexpr const char* kManual = "manual";
    static constexpr const char* kChange = "change";
    static constexpr const char* kDrive = "drive";
    // A restore or a verification of a task: history only, the task itself stays as it was.
    static constexpr const char* kRestore = "restore";
    static constexpr const char* kVerify = "verify";
    // The window's own selection, by its Run button or its update-rate box.
    static constexpr const char* kWindow = "window";
    // How a run of the window's own selection is named where a task's name would stand.
    static constexpr const char* kWindowName = "(this window)";
    // At most this many failures are kept per run; the count keeps them all.
    static constexpr std::size_t kMaxErrors = 100;

    std::int64_t id = 0;
    std::string task_name; // empty for a run of the window's own selection
    bool window = false;   // a run of the window's own selection, no task's
    std::string trigger;
    Instant started;
    std::optional<Instant> ended; // none while it runs, or when it was interrupted
    // Ok, Failed, Stopped; Running until it ends; Interrupted when its process ended first.
    TaskStatus status = TaskStatus::Failed;
    // It wrote nothing because the task's drive (or network share) was not there; the task
    // waits for it.
    bool driveAbsent = false;
    std::int64_t scanned = 0;
    std::int64_t copied = 0;
    std::int64_t failed = 0;
    std::int64_t bytes = 0;
    std::vector<FileFailure> errors;
};

} // namespace tavelin
