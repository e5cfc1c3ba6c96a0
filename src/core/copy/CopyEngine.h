#pragma once

#include "core/copy/PathRules.h"
#include "core/copy/RunMode.h"
#include "core/copy/RunOrigin.h"
#include "core/copy/RunResult.h"
#include "core/copy/Selection.h"
#include "core/copy/Survey.h"
#include "core/copy/SurveyResult.h"
#include "core/util/Error.h"
#include "core/util/ThreadPriority.h"

namespace tavelin {

class FileOps;
class FileWorkers;
class RunObserver;
class ShareMounter;
class Volumes;

// The copy engine: a survey, then a newer-only copy of every matching file. Holds no state
// between runs, so one engine (or several) can run any number of times in one process.
class CopyEngine {
  public:
    // The per-file work runs on `workerThreads` threads (0: as many as suit the machine);
    // `ops` must then be safe to call from several threads at once. `priority` (the system's
    // when null) sets the priority of a background run's threads.
    CopyEngine(const Volumes& volumes, FileOps& ops, unsigned workerThreads = 0,
               const ThreadPriority* priority = nullptr);

    // A typed network destination that is not mounted is mounted through `mounter` before a
    // run (not before a count); without one such a run fails "... is not mounted".
    void useShareMounter(const ShareMounter* mounter) { mounter_ = mounter; }

    // `stop` is asked between files; true ends the count there (the result says "stopped").
    Result<SurveyResult> countFiles(const Selection& selection,
                                    const Survey::StopCheck& stop = {}) const;

    // Surveys, then copies (or, for an observer that shows no bars, or none, copies only and
    // counts on the way). Fails as a whole only when the selection cannot be run at all
    // (no source folder, no destination, a network share that is not mounted); per-file
    // failures travel in the result.
    // A destination that exists but is not a folder is such an error too.
    // A background run's threads read and write at the idle I/O class and lowest CPU priority.
    Result<RunResult> runCopy(const Selection& selection, RunObserver* observer = nullptr,
                              RunMode mode = RunMode::Copy,
                              RunOrigin origin = RunOrigin::Person) const;

  private:
    // `countTotals`: no survey came first; the run's totals are what the walk finds. A
    // background run gives way to other programs' reads from its disks (RatePacer).
    Result<void> copyFolder(const Selection& selection, RunObserver* observer, RunResult& result,
                            FileWorkers& workers, RunMode mode, RunOrigin origin,
                            bool countTotals) const;

    // A typed network path becomes the folder where its share is mounted; with `mount`, one
    // that is not mounted is mounted now.
    Result<Selection> resolveDestination(const Selection& selection, bool mount) const;

    const Volumes& volumes_;
    PathRules rules_;
    Survey survey_;
    FileOps& ops_;
    unsigned workerThreads_;
    ThreadPriority systemPriority_;
    const ThreadPriority* priority_; // null: the system's
    const ShareMounter* mounter_ = nullptr;
};

} // namespace tavelin
