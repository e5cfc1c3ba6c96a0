/*
 * Keeps one entry per on-change task, keyed by name. sync builds or drops watchers from the task
 * list. poll marks a task pending at the time of its latest change. due hands out tasks that have
 * been quiet for their settle time and marks them running, until finished or postpone clears that.
 * All times are milliseconds on the monotonic clock.
 */
#include "core/watch/ChangeScheduler.h"

#include "core/watch/MonotonicClock.h"

#include <algorithm>
#include <set>
#include <utility>

namespace tavelin {

// Every field the watcher is built from goes into the key. A change in any of them gives another
// key, and so a new watcher.
std::string ChangeScheduler::keyOf(const TaskRecord& t) {
    return t.task_source + '\n' + t.task_destination + '\n' + std::to_string(t.task_subfolders) +
           '\n' + std::to_string(t.task_uncpath) + '\n' + std::to_string(t.task_settle) + '\n' +
           t.task_exclude;
}

void ChangeScheduler::startWatching(Watched& w) {
    const TaskRecord& t = w.task;
    // The destination is the folder to skip, so the task's own copies into a destination inside
    // the source are not taken as changes. For a UNC destination the path is empty, which skips
    // nothing.
    w.watcher =
        std::make_unique<FolderWatcher>(t.task_source, t.task_subfolders,
                                        t.task_uncpath ? std::string() : t.task_destination, api_);
    // A stored exclusion that no longer reads fails the task's runs; it is watched whole.
    if (auto rules = ExclusionRules::parse(t.task_exclude)) {
        w.watcher->exclude(std::move(*rules));
    }
    if (!w.watcher->start()) {
        fallBack(w);
    }
}

// The watches it holds are given back: other tasks and programs need them more than a
// watcher that misses folders.
void ChangeScheduler::fallBack(Watched& w) {
    // told is reset only when the key changes, so a retry that fails again queues no second
    // notice.
    if (!w.told) {
        w.told = true;
        notices_.push_back(Notice{w.task.task_name, w.watcher->neededWatches()});
    }
    w.watcher.reset();
    // Only sync checks retryAt, so the retry happens at the first sync after the ten minutes.
    w.retryAt = clock_.now() + kRetryAfterLimit;
}

std::vector<ChangeScheduler::Notice> ChangeScheduler::sync(const std::vector<TaskRecord>& tasks) {
    std::set<std::string> wanted;
    const auto now = clock_.now();
    for (const auto& t : tasks) {
        if (!t.task_onchange) {
            continue;
        }
        wanted.insert(t.task_name);
        // A new name gets a default entry with an empty key. No keyOf result is empty, so its
        // first watcher starts below.
        Watched& w = tasks_[t.task_name];
        const std::string key = keyOf(t);
        if (w.key != key) {
            w.key = key;
            w.task = t;
            // A settle time of 0 becomes 1 s, and 7200 becomes 3600 s.
            w.settle = std::chrono::seconds(std::clamp(t.task_settle, 1, 3600));
            w.told = false;
            startWatching(w);
        } else if (!w.watcher && now >= w.retryAt) {
            startWatching(w); // the limit may have been raised, or folders removed
        }
    }
    // Erasing an entry destroys its watcher; notices for tasks no longer wanted are dropped too.
    std::erase_if(tasks_, [&](const auto& entry) { return wanted.count(entry.first) == 0; });
    std::erase_if(notices_, [&](const Notice& n) { return wanted.count(n.task) == 0; });
    // The queue is left empty, so each notice is returned once.
    return std::exchange(notices_, {});
}

std::vector<std::string> ChangeScheduler::poll() {
    std::vector<std::string> changed;
    for (auto& [name, w] : tasks_) {
        if (!w.watcher) {
            continue;
        }
        // Each change moves lastChange forward, so steady changes keep the task from falling due
        // until it has been quiet for its settle time.
        if (w.watcher->readChanges()) {
            w.pending = true;
            w.lastChange = clock_.now();
            changed.push_back(name);
        }
        // Changes are read before the fallback, so those already seen still set pending.
        if (w.watcher->limitReached()) {
            fallBack(w); // a folder made since could not be watched; what was seen still runs
        }
    }
    return changed;
}

// With a settle time of 10000 and the last change at 50000, the task is due from 60000 on, unless
// it is running.
bool ChangeScheduler::isDue(const Watched& w, std::chrono::milliseconds now) const {
    return w.pending && !w.running && now - w.lastChange >= w.settle;
}

std::vector<std::string> ChangeScheduler::due() {
    std::vector<std::string> out;
    const auto now = clock_.now();
    for (auto& [name, w] : tasks_) {
        if (isDue(w, now)) {
            // A change seen during the run sets pending again, which brings exactly one more run
            // after finished.
            w.pending = false;
            w.running = true;
            out.push_back(name);
        }
    }
    return out;
}

bool ChangeScheduler::anyDue() const {
    const auto now = clock_.now();
    return std::any_of(tasks_.begin(), tasks_.end(),
                       [&](const auto& entry) { return isDue(entry.second, now); });
}

void ChangeScheduler::postpone(const std::string& task) {
    if (const auto it = tasks_.find(task); it != tasks_.end()) {
        it->second.running = false;
        it->second.pending = true;
        // The settle time counts again from now.
        it->second.lastChange = clock_.now();
    }
}

void ChangeScheduler::finished(const std::string& task) {
    if (const auto it = tasks_.find(task); it != tasks_.end()) {
        it->second.running = false;
    }
}

} // namespace tavelin
