#include "cli/ServeLoop.h"

#include "cli/Context.h"
#include "cli/StoreOpener.h"
#include "cli/SummaryLine.h"
#include "cli/TerminalText.h"
#include "core/tasks/TaskRunEntry.h"
#include "core/tasks/TaskStore.h"
#include "core/util/Clock.h"

#include <ostream>
#include <sys/stat.h>

namespace tavelin::cli {

ServeLoop::ServeLoop(TaskStore& store, const std::string* dbOption, Context& context)
    : store_(store), dbOption_(dbOption), context_(context),
      engine_(context.volumes, context.fileOps),
      runner_(store, engine_, context.clock, &context.volumeIdentity),
      scheduler_(store, runner_, context.clock, &context.volumeIdentity),
      changes_(settleClock_, inotify_) {
    engine_.useShareMounter(context.shareMounter);
}

bool ServeLoop::run() {
    // A drive plugged in while nothing watched owes its tasks a run; one away is noted.
    if (auto due = scheduler_.drivesChanged(); !due) {
        sayOnce(due.error().message);
    }
    while (!stopRequested()) {
        reopenIfReplaced();
        watchChanges();
        runChangedTasks();
        runDueTasks();
        waitForNextPass();
    }
    return anyFailed_;
}

bool ServeLoop::stopRequested() const {
    return context_.stop.load();
}

// The task file replaced or deleted (restored from a backup, say): the tasks are those of
// the file that is there now. A deleted file is not made again: until a task is saved, there
// are none to run.
void ServeLoop::reopenIfReplaced() {
    if (store_.isStillTheFile()) {
        return;
    }
    const std::string path = StoreOpener::path(dbOption_, context_);
    struct stat now {};
    const bool present = ::stat(path.c_str(), &now) == 0;
    const bool hadFile = store_.path() != SqliteDatabase::kInMemory;
    if (!hadFile && (!present || (refused_ && sameFile(*refused_, now)))) {
        return;
    }
    if (hadFile) {
        // Closed first, and cleanly: its write-ahead log goes into the file it belongs to and
        // is removed, so none of it is applied to a file put in its place.
        auto none = TaskStore::open(SqliteDatabase::kInMemory);
        if (!none) {
            return;
        }
        store_ = std::move(*none);
        if (!present) {
            context_.err << "tavelin-cli serve: " << TerminalText::escape(path)
                         << " was deleted; its tasks run again once a task is saved there"
                         << std::endl;
            return;
        }
    }
    auto reopened = StoreOpener::open(dbOption_, context_, StoreOpener::Use::Change);
    if (!reopened) {
        // Said once for this file; nothing of it runs until it changes.
        refused_ = now;
        context_.err << "tavelin-cli serve: " << TerminalText::escape(reopened.error().message)
                     << "; none of its tasks run" << std::endl;
        return;
    }
    refused_.reset();
    store_ = std::move(*reopened);
    context_.err << "tavelin-cli serve: " << TerminalText::escape(path)
                 << (hadFile ? " was replaced; opened it again" : " is there; opened it")
                 << std::endl;
}

bool ServeLoop::sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void ServeLoop::watchChanges() {
    auto tasks = store_.listTasks();
    if (!tasks) {
        return;
    }
    for (const auto& n : changes_.sync(*tasks)) {
        context_.err << "tavelin-cli serve: task '" << TerminalText::escape(n.task)
                     << "' runs on its interval only: watching its source for changes needs "
                     << n.neededWatches
                     << " folder watches, more than fs.inotify.max_user_watches allows; it tries "
                        "again every "
                     << ChangeScheduler::kRetryAfterLimit.count() << " minutes" << std::endl;
    }
}

// The task's next run as it stands now, when its source changed: the change run is claimed
// from it, so a run claimed after this moment (another serve's, which saw the same change) is
// known to cover the change.
void ServeLoop::pollChanges() {
    for (const auto& name : changes_.poll()) {
        auto task = store_.findTask(name);
        seenNext_[name] = task && *task ? (*task)->task_nextdate : std::nullopt;
    }
}

void ServeLoop::runChangedTasks() {
    pollChanges();
    for (const auto& name : changes_.due()) {
        if (stopRequested()) {
            break;
        }
        auto outcome = runner_.runChange(name, seenNext_[name], this);
        if (!outcome) {
            sayOnce(outcome.error().message);
            changes_.postpone(name); // the change still waits for its run
            continue;
        }
        if (*outcome) {
            report(**outcome);
        }
        changes_.finished(name);
    }
}

void ServeLoop::runDueTasks() {
    auto runs = scheduler_.runDueTasks(
        this, [this](const TaskRunOutcome& o) { report(o); }, [this] { return stopRequested(); });
    for (const auto& b : scheduler_.takeBroughtBack()) {
        context_.err << "tavelin-cli serve: task '" << TerminalText::escape(b.task)
                     << "': its next run " << b.was.display()
                     << " was more than one interval ahead (the clock was ahead when it was set);"
                        " it runs at "
                     << b.now.display() << std::endl;
    }
    if (runs) {
        lastError_.clear();
        return;
    }
    sayOnce(runs.error().message);
}

// A busy or vanished file must not end the scheduler; say so once and retry.
void ServeLoop::sayOnce(const std::string& message) {
    if (message != lastError_) {
        context_.err << "tavelin-cli serve: " << message << std::endl;
        lastError_ = message;
    }
}

// A second between passes, woken early by a settled source or by a mount: a returning
// drive's task then runs on the next pass.
void ServeLoop::waitForNextPass() {
    for (int i = 0; i < 10 && !stopRequested(); ++i) {
        pollChanges();
        if (changes_.anyDue()) {
            return;
        }
        if (mounts_.changed(100)) {
            if (auto due = scheduler_.drivesChanged(); due && *due > 0) {
                return;
            }
        }
    }
    // A share that could not be reached: its task with catch-up runs once its server answers.
    if (context_.shareProbe != nullptr && !stopRequested()) {
        if (auto due = scheduler_.sharesBack(*context_.shareProbe); !due) {
            sayOnce(due.error().message);
        }
    }
}

void ServeLoop::report(const TaskRunOutcome& o) {
    const auto& r = o.run;
    // The same for every run of the session (a confined service, most often): said once.
    if (!r.priorityFailure.empty() && !toldPriority_) {
        context_.err << "tavelin-cli serve: background runs keep the normal priority: "
                     << TerminalText::escape(r.priorityFailure) << std::endl;
        toldPriority_ = true;
    }
    context_.out << TerminalText::escape(o.task.task_name) << " -:- " << o.status << " -:- "
                 << SummaryLine::text(o.finishedAt.local(), r, rawBytes_);
    if (!o.ok()) {
        context_.out << " -:- " << TerminalText::escape(o.firstFailure);
        anyFailed_ = true;
    }
    context_.out << std::endl;
}

} // namespace tavelin::cli
