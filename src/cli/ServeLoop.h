#pragma once

#include "core/copy/CopyEngine.h"
#include "core/copy/RunObserver.h"
#include "core/platform/MountWatch.h"
#include "core/tasks/DueTaskScheduler.h"
#include "core/tasks/TaskRunner.h"
#include "core/watch/ChangeScheduler.h"
#include "core/watch/InotifyApi.h"
#include "core/watch/SystemMonotonicClock.h"

#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace tavelin {
class TaskStore;
struct TaskRunOutcome;
} // namespace tavelin

namespace tavelin::cli {

struct Context;

// One serve session: passes over the tasks (changed sources first, then what is due) until a
// stop is asked for. Its runs stop between files once it is.
class ServeLoop final : private RunObserver {
  public:
    // `dbOption`: --db as given, or null; used again when the file is replaced.
    ServeLoop(TaskStore& store, const std::string* dbOption, Context& context);
    // Sizes in the run lines as exact numbers of bytes (--bytes).
    void rawBytes(bool raw) { rawBytes_ = raw; }

    // True when a run failed during the session.
    bool run();

  private:
    bool stopRequested() const override;
    // Nothing shows its runs as bars: each goes over the source once.
    bool wantsTotalsFirst() const override { return false; }
    void reopenIfReplaced();
    static bool sameFile(const struct stat& a, const struct stat& b);
    void watchChanges();
    void pollChanges();
    void runChangedTasks();
    void runDueTasks();
    void waitForNextPass();
    void report(const TaskRunOutcome& o);
    void sayOnce(const std::string& message);

    TaskStore& store_;
    const std::string* dbOption_;
    Context& context_;
    CopyEngine engine_;
    TaskRunner runner_;
    DueTaskScheduler scheduler_;
    MountWatch mounts_;
    InotifyApi inotify_;
    SystemMonotonicClock settleClock_;
    ChangeScheduler changes_;
    // Per on-change task, its next run as stored when its source last changed.
    std::map<std::string, std::optional<Instant>> seenNext_;
    bool anyFailed_ = false;
    bool toldPriority_ = false;
    bool rawBytes_ = false;
    std::string lastError_;
    // The task file last refused (not trusted, damaged), until it changes.
    std::optional<struct stat> refused_;
};

} // namespace tavelin::cli
