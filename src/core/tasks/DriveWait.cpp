#include "core/tasks/DriveWait.h"

#include "core/platform/VolumeIdentity.h"
#include "core/tasks/TaskStore.h"

namespace tavelin {

std::string DriveWait::volumeOf(const VolumeIdentity* volumes, const TaskRecord& task) {
    if (volumes == nullptr || task.task_uncpath) {
        return {};
    }
    return volumes->uuidOf(task.task_destination);
}

Result<int> DriveWait::drivesChanged(TaskStore& store, const Instant& now) {
    auto waiting = store.waitingForDrive();
    if (!waiting) {
        return std::unexpected(waiting.error());
    }
    int due = 0;
    for (const auto& name : *waiting) {
        auto task = store.findTask(name);
        if (!task) {
            return std::unexpected(task.error());
        }
        if (!*task || (*task)->task_volume.empty() ||
            volumeOf(volumes_, **task) != (*task)->task_volume) {
            continue;
        }
        // Already due (made due by an earlier change, not yet run): nothing to do.
        if ((*task)->task_nextdate && *(*task)->task_nextdate <= now) {
            continue;
        }
        if (auto ok = store.makeDue(name, now); !ok) {
            return std::unexpected(ok.error());
        }
        ++due;
        returned_.insert(name);
    }
    auto onDrive = plugged(store, now);
    if (!onDrive) {
        return std::unexpected(onDrive.error());
    }
    return due + *onDrive;
}

Result<int> DriveWait::plugged(TaskStore& store, const Instant& now) {
    auto tasks = store.onDriveTasks();
    if (!tasks) {
        return std::unexpected(tasks.error());
    }
    int due = 0;
    for (const auto& task : *tasks) {
        if (task.task_volume.empty()) {
            continue; // its drive is not known yet: its first run records it
        }
        if (volumeOf(volumes_, task) != task.task_volume) {
            if (!task.task_driveabsent) {
                if (auto ok = store.markDriveAbsent(task.task_name); !ok) {
                    return std::unexpected(ok.error());
                }
            }
            continue;
        }
        // Back, and not run since it was seen away. A task already due runs anyway; its run
        // clears the mark.
        if (!task.task_driveabsent || returned_.count(task.task_name) != 0 ||
            (task.task_nextdate && *task.task_nextdate <= now)) {
            continue;
        }
        if (auto ok = store.makeDue(task.task_name, now); !ok) {
            return std::unexpected(ok.error());
        }
        ++due;
        returned_.insert(task.task_name);
    }
    return due;
}

} // namespace tavelin
