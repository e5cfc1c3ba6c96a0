/*
 * Runs counts, copies started from the window and task runs, one at a time, each as a background
 * job, and carries their progress and results back to the window's controls. Task runs wait in a
 * queue, while a window run asked for during a busy spell waits as a flag. startNext takes the
 * queue first, then the pending window run, and otherwise reports idle. start resets the shared
 * state and makes a fresh Relay, which the engine's thread feeds with figures. finished clears
 * that state and moves on to the next job, unless a stop was asked for.
 */
#include "gui/run/RunController.h"

#include "core/copy/RunObserver.h"
#include "core/tasks/TaskRunner.h"
#include "core/tasks/TaskStore.h"
#include "core/util/Clock.h"
#include "core/util/FolderPath.h"
#include "gui/selection/MainState.h"
#include "gui/selection/SelectionController.h"
#include "gui/ui/MainControls.h"
#include "gui/ui/MessageBoxes.h"
#include "gui/ui/StatusLine.h"

#include <QMetaObject>
#include <sys/stat.h>

namespace tavelin::gui {

// Lives on the engine's thread: keeps the latest figures and posts one event at a time, so the
// window shows every file's figures without being flooded.
class RunController::Relay final : public RunObserver {
  public:
    Relay(RunController* owner, std::atomic<bool>& stop) : owner_(owner), stop_(stop) {}

    // Survey totals go across whole, each in a queued call of its own; only per-file progress is
    // coalesced.
    void surveyFinished(const SurveyTotals& totals) override {
        QMetaObject::invokeMethod(
            owner_, [o = owner_, totals] { o->applySurvey(totals); }, Qt::QueuedConnection);
    }
    void fileDone(const RunProgress& p) override { publish(p); }
    void folderEntered(const RunProgress& p) override { publish(p); }
    // Polled by the engine between files. stop_ belongs to the controller and outlives every
    // Relay.
    bool stopRequested() const override { return stop_.load(); }

    // Called on the window's thread. Clearing posted_ under the lock lets the next publish post
    // again, so figures that arrive afterwards are shown by a later event rather than lost.
    RunProgress latest() {
        std::lock_guard lock(mutex_);
        posted_ = false;
        return latest_;
    }

  private:
    // Runs on the engine's thread. Each call overwrites latest_, but a queued call is posted only
    // when none is waiting. For example, three files finished before the window thread gets to the
    // event give a single applyProgress showing the third file's figures.
    void publish(const RunProgress& p) {
        std::lock_guard lock(mutex_);
        latest_ = p;
        if (!posted_) {
            posted_ = true;
            QMetaObject::invokeMethod(
                owner_, [o = owner_] { o->applyProgress(); }, Qt::QueuedConnection);
        }
    }

    RunController* owner_;
    std::atomic<bool>& stop_;
    std::mutex mutex_;
    RunProgress latest_;
    bool posted_ = false;
};

// With fileOps null, the engine is given the controller's own ownOps_.
RunController::RunController(MainControls& controls, MainState& state,
                             SelectionController& selection, const Volumes& volumes,
                             const Clock& clock, MessageBoxes& messages, std::string databasePath,
                             const VolumeIdentity* volumeIdentity, FileOps* fileOps,
                             QObject* parent, const ThreadPriority* priority)
    : QObject(parent), c_(controls), state_(state), selection_(selection), clock_(clock),
      messages_(messages), databasePath_(std::move(databasePath)), volumeIdentity_(volumeIdentity),
      engine_(volumes, fileOps != nullptr ? *fileOps : ownOps_, 0, priority), display_(controls) {}

// Asks the running work to stop and waits for its thread, so the work never outlives the engine
// and the relay it uses.
RunController::~RunController() {
    stopAndWait();
}

void RunController::stopAndWait() {
    // stop_ is set before waiting; if finished() is still delivered afterwards, it then starts
    // nothing further from the queue.
    stop_ = true;
    job_.wait();
}

// Unlike runCopy, a click while busy is dropped rather than remembered for later.
void RunController::runButton() {
    if (!selection_.isLocked()) {
        messages_.show(MessageBoxes::Icon::Critical, QString(), "Click Lock to continue",
                       MessageBoxes::Ok);
        return;
    }
    if (busy_) {
        return; // no run inside a run
    }
    runCopy();
}

void RunController::countButton() {
    // Refused while a copy holds countBlocked or while any job is busy. The count uses the current
    // selection and does not require it to be locked.
    if (state_.countBlocked || busy_) {
        return;
    }
    start(Kind::Count, selection_.selection(), std::nullopt);
}

void RunController::runCopy() {
    if (!selection_.isLocked()) {
        return;
    }
    // Asked for while busy, the window run is remembered and started by startNext, but only once
    // no queued task is left.
    if (busy_) {
        windowRunPending_ = true;
        return;
    }
    const Selection selection = selection_.selection();
    if (isSameFolder(selection.sourceRoot, selection.destinationRoot)) {
        // A first start with no drive of the user's own offers the source on both sides:
        // nothing is copied until a destination is chosen.
        display_.showError("destination is the source");
        return;
    }
    start(Kind::WindowRun, selection, std::nullopt);
}

// When both paths exist, compares device and inode, so two spellings of one folder, such as one
// through a symlink, match. When either path is empty or cannot be stat'ed, compares the
// normalised path text instead.
bool RunController::isSameFolder(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) {
        return FolderPath::normalized(a) == FolderPath::normalized(b);
    }
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void RunController::queueTask(const TaskRecord& task, const std::string& trigger) {
    // A task that is already running or already queued is not added again, so repeated triggers
    // for it collapse into one run.
    if (isQueued(task.task_name)) {
        return;
    }
    taskQueue_.emplace_back(task, trigger);
    if (!busy_) {
        startNext();
    }
}

bool RunController::isQueued(const std::string& taskName) const {
    if (currentTask_ && currentTask_->task_name == taskName) {
        return true;
    }
    for (const auto& [t, trigger] : taskQueue_) {
        if (t.task_name == taskName) {
            return true;
        }
    }
    return false;
}

void RunController::startNext() {
    // Queued tasks always go before a pending window run, even one asked for earlier; becameIdle
    // is emitted only when neither is waiting.
    if (!taskQueue_.empty()) {
        auto [task, trigger] = taskQueue_.front();
        taskQueue_.pop_front();
        start(Kind::TaskRun, Selection{}, task, trigger);
    } else if (windowRunPending_) {
        windowRunPending_ = false;
        runCopy();
    } else {
        emit becameIdle();
    }
}

void RunController::start(Kind kind, const Selection& selection, std::optional<TaskRecord> task,
                          const std::string& trigger) {
    // Waits for the previous thread before replacing relay_, which that thread may still be
    // reading. stop_ is reset for the new run, and the status label remembers its text so that
    // showTaskRun can put it back.
    job_.wait();
    busy_ = true;
    kind_ = kind;
    currentTask_ = task;
    stop_ = false;
    relay_ = std::make_unique<Relay>(this, stop_);
    // Copies set countBlocked, so no count starts alongside them; a count leaves the flag as it
    // is.
    if (kind != Kind::Count) {
        state_.countBlocked = true;
    }
    c_.lblStatus->remember();
    display_.countStarted();

    switch (kind) {
    case Kind::Count:
        job_ = BackgroundJob::start(
            this,
            [this, selection] {
                // Exit (or a signal) during a long count ends it between files, as it ends a
                // copy.
                return engine_.countFiles(selection, [this] { return stop_.load(); });
            },
            [this](const Result<SurveyResult>& count) {
                // Each delivery shows its result first and then calls finished, which may start
                // the next job from within this same delivery.
                showCount(count);
                finished();
            });
        break;
    case Kind::WindowRun:
        job_ = BackgroundJob::start(
            this, [this, selection] { return windowRun(selection); },
            [this](const WindowRun& run) {
                showWindowRun(run);
                finished();
            });
        break;
    case Kind::TaskRun:
        job_ = BackgroundJob::start(
            this, [this, task = *task, trigger] { return taskRun(task, trigger); },
            [this](const Result<std::optional<TaskRunOutcome>>& outcome) {
                showTaskRun(outcome);
                finished();
            });
        break;
    }
}

// Runs on the job's thread. The run is recorded whatever its result. A store that cannot be
// opened, or a write that fails, comes back as text in notRecorded and does not count as a failure
// of the run.
RunController::WindowRun RunController::windowRun(const Selection& selection) {
    const Instant started = clock_.instant();
    auto r = engine_.runCopy(selection, relay_.get());
    // The window's own runs are history too, rows of no task ("(this window)").
    auto store = TaskStore::open(databasePath_);
    auto recorded = store ? store->recordWindowRun(TaskRunner::windowEntryFor(
                                r, selection.sourceRoot, started, clock_.instant()))
                          : Result<void>(std::unexpected(store.error()));
    return {std::move(r), recorded ? std::string() : recorded.error().message};
}

Result<std::optional<TaskRunOutcome>> RunController::taskRun(const TaskRecord& task,
                                                             const std::string& trigger) {
    // Its own connection: the window's stays free for the grid meanwhile.
    // Never made here: a deleted task file stays deleted until a task is saved.
    SqliteDatabase::Options options;
    // The store is opened without creating its file.
    options.create = false;
    auto store = TaskStore::open(databasePath_, options);
    if (!store) {
        return std::unexpected(store.error());
    }
    TaskRunner runner(*store, engine_, clock_, volumeIdentity_);
    // A manual trigger goes through runNow by task name; its error is passed on, and its success
    // is wrapped into the optional. Any other trigger goes through runDue with the queued record,
    // and its result is returned as it is.
    if (trigger == TaskRunEntry::kManual) {
        auto now = runner.runNow(task.task_name, relay_.get(), trigger);
        if (!now) {
            return std::unexpected(now.error());
        }
        return std::move(*now);
    }
    return runner.runDue(task, relay_.get(), trigger);
}

void RunController::applySurvey(const SurveyTotals& totals) {
    display_.copyStarted(totals);
}

// Runs on the window's thread from a queued call. A call that arrives after finished() has dropped
// the relay does nothing.
void RunController::applyProgress() {
    if (relay_ != nullptr) {
        display_.progress(relay_->latest());
    }
}

void RunController::showCount(const Result<SurveyResult>& count) {
    if (count) {
        display_.countFinished(count->totals);
    } else {
        display_.showError(QString::fromStdString(count.error().message));
    }
}

void RunController::showWindowRun(const WindowRun& windowRun) {
    // A failure to record is reported on its own signal and does not hide the run's result.
    if (!windowRun.notRecorded.empty()) {
        emit databaseError(QString::fromStdString(windowRun.notRecorded));
    }
    const Result<RunResult>& run = windowRun.run;
    if (!run) {
        display_.showError(QString::fromStdString(run.error().message));
        return;
    }
    // A run with failed files still shows as finished; only the first failure's reason travels
    // with windowRunFailed.
    display_.copyFinished(clock_.now(), run->totals, run->counters,
                          static_cast<std::int64_t>(run->failures.size()));
    if (!run->failures.empty()) {
        emit windowRunFailed(static_cast<qint64>(run->failures.size()),
                             QString::fromStdString(run->failures.front().reason));
    }
}

// Handles three cases: a database error, no outcome, or an outcome. With no outcome, the status
// line gets back the text remembered at start and taskClaimedElsewhere is emitted. With an outcome
// of 0 files that is not ok, the first failure is shown as an error; any other outcome shows the
// run's figures. taskRunRecorded is emitted for every outcome.
void RunController::showTaskRun(const Result<std::optional<TaskRunOutcome>>& task) {
    if (!task) {
        emit databaseError(QString::fromStdString(task.error().message));
        return;
    }
    if (!*task) {
        c_.lblStatus->restore();
        emit taskClaimedElsewhere();
        return;
    }
    const TaskRunOutcome& o = **task;
    if (o.run.totals.totalFiles > 0 || o.ok()) {
        display_.copyFinished(o.finishedAt.local(), o.run.totals, o.run.counters,
                              static_cast<std::int64_t>(o.run.failures.size()));
    } else {
        display_.showError(QString::fromStdString(o.task.task_name + ": " + o.firstFailure));
    }
    emit taskRunRecorded(o);
}

void RunController::finished() {
    // The work has returned; its thread is ending.
    job_.wait();
    if (kind_ != Kind::Count) {
        state_.countBlocked = false;
    }
    busy_ = false;
    currentTask_.reset();
    relay_.reset();
    emit runEnded();
    // With stop_ set, from Exit or the destructor, the queue is left as it is and becameIdle is
    // not emitted.
    if (!stop_) {
        startNext();
    }
}

} // namespace tavelin::gui
