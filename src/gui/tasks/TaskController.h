#pragma once

#include "core/platform/MountWatch.h"
#include "core/tasks/DuePass.h"
#include "core/tasks/TaskRunOutcome.h"
#include "core/tasks/TaskStore.h"
#include "core/watch/ChangeScheduler.h"
#include "core/watch/InotifyApi.h"
#include "core/watch/SystemMonotonicClock.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QMenu;
class QSocketNotifier;
class QThread;
class QWidget;

namespace tavelin {
class Clock;
class ShareProbe;
class VolumeIdentity;
} // namespace tavelin

namespace tavelin::gui {

class MessageBoxes;
class RestoreDialog;
class RunController;
class SelectionController;
class TaskHistory;
class TaskInput;
class TrayController;
struct MainControls;
struct TaskOptions;

// The scheduled tasks in the window: the grid, saving and removing, loading a task into the
// selection, handing due tasks to the runs, and telling about failed runs.
class TaskController : public QObject {
    Q_OBJECT
  public:
    TaskController(MainControls& controls, SelectionController& selection, RunController& runs,
                   TrayController& tray, MessageBoxes& messages, const Clock& clock,
                   std::string databasePath, const VolumeIdentity* volumeIdentity, QWidget* window);
    ~TaskController() override;
    TaskController(const TaskController&) = delete;
    TaskController& operator=(const TaskController&) = delete;

    // A task whose network share could not be reached runs (with catch-up) as soon as its
    // server answers: `probe` asks it, off the window's thread. Without one it waits for its
    // interval.
    void useShareProbe(const ShareProbe* probe) { shareProbe_ = probe; }
    // Asks the servers of the tasks that wait for their share (each at most every
    // ShareWait::kAskEverySeconds); called by a timer, and by tests.
    void askWaitingShares();
    // True while servers are being asked.
    bool askingShares() const;

    // Start-up: open the store, reschedule (a missed run of a task that catches up stays due,
    // so the tick runs it soon), fill the grid.
    void rescheduleTasks();
    void refreshTaskGrid();
    void loadTaskFromRow(int row);
    void saveSelectionAsTask();
    void removeSelectedTask();
    // The scheduler tick: every due task (found in the store) goes to the runs.
    void runDueTasks();

    // OK in the task dialog; true when the dialog closes.
    bool saveTask(const QString& name, const TaskOptions& options);
    // A mount or unmount: a task that waits for its drive runs as soon as the drive is back.
    void drivesChanged();
    // The tray's "Run due tasks now": every task runs at once, as its "Run now" would.
    void runAllTasksNow();
    // Refreshes the grid when another program (tavelin-cli, serve) has changed the task file.
    void checkTaskFile();

    // Tests replace how the modal dialogs are run.
    void setDialogRunner(std::function<int(TaskInput&)> runner) { runDialog_ = std::move(runner); }
    void setHistoryRunner(std::function<int(TaskHistory&)> runner) {
        runHistory_ = std::move(runner);
    }
    void setRestoreRunner(std::function<int(RestoreDialog&)> runner) {
        runRestore_ = std::move(runner);
    }

    // The menu of a task row (right click): "Run now", "Edit…", "Pause" (or "Resume"),
    // "History…", "Remove". Null for a row without a task. The caller owns it.
    QMenu* taskMenu(int row);
    // "Run now": the task's own stored selection, like a due run, recorded as manual.
    void runNow(const QString& name);
    void showHistory(const QString& name);
    // "Restore…": the task's destination with every copy of each file, restored as of a time
    // into a folder (the task's source at first) with the bars and the status line.
    void restoreTask(const QString& name);
    // "Verify…": compares the task's up-to-date copies with their sources with the bars; the
    // differences go into its history, which is shown when there are any.
    void verifyTask(const QString& name);
    // The runs of the window's own selection ("(this window)").
    void showWindowHistory();
    // The task dialog filled in with the task; OK saves it under its (new) name, its history
    // kept.
    void editTask(const QString& name);
    // Pauses or resumes a task; a paused one stays in the grid as "Paused".
    void setTaskPaused(const QString& name, bool paused);
    // Asks as Remove does, then deletes the task and its history.
    void removeTask(const QString& name);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The stored interval for what the dialog's interval box holds: a rate's, or the typed text.
    static std::string taskIntervalOf(const QString& typed);
    // OK in the dialog of an edited task; true when the dialog closes.
    // An exclusion that can never name an entry is told; true then.
    bool refusedExclusions(const QString& exclude);
    // The typed "Limit rate" in bytes per second, 0 when empty; a text that is no rate is
    // told, and nothing returned.
    std::optional<std::int64_t> typedLimitRate(const QString& typed);
    bool saveEditedTask(const std::string& name, const QString& newName,
                        const TaskOptions& options);
    void taskRunRecorded(const TaskRunOutcome& outcome);
    bool ensureStore();
    // The stored task of a grid row; nothing (and the grid filled again) when it is gone since
    // the grid was filled or the store cannot be opened.
    std::optional<TaskRecord> taskOfRow(const QString& name);
    void reportDatabaseError(const QString& message);
    // Tasks that also copy on change: their watchers follow the store, and a source quiet
    // for its settle time after a change queues a run.
    void watchChanges();
    // The tray's tip: the last run of any task and the task due next.
    void showScheduleInTray(const std::vector<TaskRecord>& tasks);
    void sharesAnswered(const std::vector<ShareWait::Answer>& answers);

    MainControls& c_;
    SelectionController& selection_;
    RunController& runs_;
    TrayController& tray_;
    MessageBoxes& messages_;
    const Clock& clock_;
    std::string databasePath_;
    QWidget* window_;
    std::optional<TaskStore> store_;
    // The task file's change counter when the grid was last filled.
    std::optional<std::int64_t> shownVersion_;
    QString lastError_;
    std::function<int(TaskInput&)> runDialog_;
    std::function<int(TaskHistory&)> runHistory_;
    std::function<int(RestoreDialog&)> runRestore_;
    const VolumeIdentity* volumeIdentity_;
    DuePass due_;
    InotifyApi inotify_;
    SystemMonotonicClock settleClock_;
    ChangeScheduler changes_;
    MountWatch mounts_;
    QSocketNotifier* mountNotifier_ = nullptr;
    // Tasks whose absent drive or unreachable share the tray has told of; told again only
    // after a good run.
    std::set<std::string> toldDriveAbsent_;
    const ShareProbe* shareProbe_ = nullptr;
    // The thread asking servers now, if any; its answers come back through the event loop.
    std::unique_ptr<QThread> askThread_;
    bool toldPriority_ = false;
};

} // namespace tavelin::gui
