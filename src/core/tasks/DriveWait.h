#pragma once

#include "core/tasks/TaskRecord.h"
#include "core/util/Error.h"
#include "core/util/Instant.h"

#include <set>
#include <string>

namespace tavelin {

class TaskStore;
class VolumeIdentity;

// Tasks whose last run found another file system where their drive should be. They fall due
// as soon as that drive is mounted again, rather than an interval later. Which tasks wait is
// read from the store (each task's last run), so it holds across restarts and for runs made
// by another program. A task that runs on its drive (task_ondrive) falls due each time its
// drive is back after it was seen away; the store keeps that mark, so a drive plugged in
// while nothing watched is still run for when the scheduler starts and finds it there (when
// the drive was seen away before).
class DriveWait {
  public:
    explicit DriveWait(const VolumeIdentity* volumes) : volumes_(volumes) {}

    // The volume a task's destination lies on now; empty for a typed network path or when
    // there is no way to tell.
    static std::string volumeOf(const VolumeIdentity* volumes, const TaskRecord& task);

    // Something was mounted or unmounted (or a scheduler starts): each waiting task whose
    // drive is back falls due at `now`; each task_ondrive task whose drive is away is marked.
    // Returns how many fell due.
    Result<int> drivesChanged(TaskStore& store, const Instant& now);
    // True once for a task made due by its drive's return (its run was started by the drive).
    bool takeReturned(const std::string& name) { return returned_.erase(name) > 0; }

  private:
    Result<int> plugged(TaskStore& store, const Instant& now);

    const VolumeIdentity* volumes_;
    std::set<std::string> returned_;
};

} // namespace tavelin
