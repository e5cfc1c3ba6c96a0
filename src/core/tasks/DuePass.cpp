/*
 * Collects the tasks due at a moment and labels each with its trigger. Next runs that are too far
 * ahead are first pulled back by the store and kept for takeBroughtBack. Then triggerFor labels
 * each due task, consuming the drive and share return marks as it goes.
 */
#include "core/tasks/DuePass.h"

#include "core/tasks/TaskRunEntry.h"

namespace tavelin {

std::string DuePass::triggerFor(const TaskRecord& task) {
    // The drive's mark is tested first. When it hits, the share's mark is left in place.
    if (driveWait_.takeReturned(task.task_name)) {
        return TaskRunEntry::kDrive;
    }
    if (shareWait_.takeReturned(task.task_name)) {
        return TaskRunEntry::kCatchUp;
    }
    // A next date before the pass's start, say due 08:00 with startedAt 09:00, fell due while no
    // scheduler ran.
    if (task.task_nextdate && *task.task_nextdate < startedAt_) {
        return TaskRunEntry::kCatchUp;
    }
    return TaskRunEntry::kSchedule;
}

Result<std::vector<DuePass::DueRun>> DuePass::dueNow(TaskStore& store, const Instant& now) {
    auto back = store.bringBackFarRuns(now);
    if (!back) {
        return std::unexpected(back.error());
    }
    broughtBack_.insert(broughtBack_.end(), back->begin(), back->end());
    auto due = store.dueTasks(now);
    if (!due) {
        return std::unexpected(due.error());
    }
    std::vector<DueRun> runs;
    runs.reserve(due->size());
    for (auto& task : *due) {
        std::string trigger = triggerFor(task);
        runs.push_back({std::move(task), std::move(trigger)});
    }
    return runs;
}

Result<int> DuePass::drivesChanged(TaskStore& store, const Instant& now) {
    return driveWait_.drivesChanged(store, now);
}

} // namespace tavelin
