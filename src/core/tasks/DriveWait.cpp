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
    return due;
}

} // namespace tavelin
