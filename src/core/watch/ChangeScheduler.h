#pragma once

#include "core/tasks/TaskRecord.h"
#include "core/watch/FolderWatcher.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavelin {

class InotifyApi;
class MonotonicClock;

// Tasks that also copy when their source changes. Each has a folder watcher; a task falls due
// once its source has been quiet for its settle time after a change, counted on a monotonic
// clock to the millisecond. A task runs at most once at a time, and a change during its run
// brings one more run after it.
class ChangeScheduler {
  public:
    // A task whose watches the user's watch limit (fs.inotify.max_user_watches) cannot hold is
    // left to its interval for this long before it is watched again.
    static constexpr std::chrono::minutes kRetryAfterLimit{10};

    ChangeScheduler(const MonotonicClock& clock, InotifyApi& api) : clock_(clock), api_(api) {}

    // A task that can only follow its interval: its source needs more folder watches than the
    // user may have, at the start or once more folders were made.
    struct Notice {
        std::string task;
        std::size_t neededWatches = 0;
    };

    // Brings the watchers in line with the tasks: new on-change tasks are watched, removed or
    // changed ones dropped. Returns the watch-limit notices not told before, those that
    // poll() found included.
    std::vector<Notice> sync(const std::vector<TaskRecord>& tasks);
    // Reads what the watchers saw, without blocking. Returns the tasks that saw a change.
    std::vector<std::string> poll();
    // The tasks due for a change run now; they count as running until finished().
    std::vector<std::string> due();
    // Some task would be due now (nothing is marked).
    bool anyDue() const;
    void finished(const std::string& task);
    // A due task could not run now (it is running already): it falls due again after its
    // settle time, so the change is not lost.
    void postpone(const std::string& task);
    std::size_t watchedTasks() const { return tasks_.size(); }

  private:
    struct Watched {
        std::string key; // what the watcher was built from
        TaskRecord task;
        std::chrono::milliseconds settle{10'000};
        std::unique_ptr<FolderWatcher> watcher; // none while the task follows its interval
        std::chrono::milliseconds retryAt{0};
        bool pending = false;
        std::chrono::milliseconds lastChange{0};
        bool running = false;
        bool told = false;
    };

    static std::string keyOf(const TaskRecord& task);
    bool isDue(const Watched& w, std::chrono::milliseconds now) const;
    // Starts watching the task's source; at the watch limit the task falls back to its
    // interval, told once.
    void startWatching(Watched& w);
    void fallBack(Watched& w);

    const MonotonicClock& clock_;
    InotifyApi& api_;
    std::map<std::string, Watched> tasks_;
    std::vector<Notice> notices_;
};

} // namespace tavelin
