/*
 * Runs the task side of the main window. It opens the task database on first use, fills the grid
 * and the tray summary from it, and turns clicks, the context menu and the task dialog into store
 * calls. due_ decides which tasks are due because of the schedule, drives or shares, and changes_
 * decides which folder changes need a run. Those runs queue on RunController, whose signals update
 * the grid and notifications. Two timers poll the database version and waiting share servers; the
 * server asks run on a worker thread whose answers come back to this thread. Restore and verify
 * run as side jobs that record history only.
 */
#include "gui/tasks/TaskController.h"

#include "core/copy/ExclusionRules.h"
#include "core/copy/RunObserver.h"
#include "core/net/NetworkAddress.h"
#include "core/net/ShareProbe.h"
#include "core/platform/NetworkShare.h"
#include "core/restore/RestoreChoice.h"
#include "core/restore/RestoreRun.h"
#include "core/restore/SideRunReport.h"
#include "core/restore/Verifier.h"
#include "core/restore/VersionCatalog.h"
#include "core/tasks/TaskDatabaseLocation.h"
#include "core/tasks/TaskRunner.h"
#include "core/tasks/UpdateRates.h"
#include "core/util/ByteRate.h"
#include "core/util/Clock.h"
#include "gui/restore/RestoreDialog.h"
#include "gui/run/RunController.h"
#include "gui/selection/SelectionController.h"
#include "gui/tasks/TaskGrid.h"
#include "gui/tasks/TaskHistory.h"
#include "gui/tasks/TaskInput.h"
#include "gui/tray/TrayController.h"
#include "gui/ui/DirList.h"
#include "gui/ui/MainControls.h"
#include "gui/ui/MessageBoxes.h"
#include "gui/ui/StatusLine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <memory>

namespace tavelin::gui {

// Each dialog is shown through a stored function that by default runs it modally with exec().
// changes_ is built from settleClock_ and inotify_: members initialise in declaration order, so
// those two have to be declared before it.
TaskController::TaskController(MainControls& controls, SelectionController& selection,
                               RunController& runs, TrayController& tray, MessageBoxes& messages,
                               const Clock& clock, std::string databasePath,
                               const VolumeIdentity* volumeIdentity, QWidget* window)
    : QObject(window), c_(controls), selection_(selection), runs_(runs), tray_(tray),
      messages_(messages), clock_(clock), databasePath_(std::move(databasePath)), window_(window),
      runDialog_([](TaskInput& d) { return d.exec(); }),
      runHistory_([](TaskHistory& d) { return d.exec(); }),
      runRestore_([](RestoreDialog& d) { return d.exec(); }), volumeIdentity_(volumeIdentity),
      due_(volumeIdentity, clock.instant()), changes_(settleClock_, inotify_) {
    // Without a valid mount watch no notifier is made, and drive changes are then taken up only by
    // rescheduleTasks().
    if (mounts_.valid()) {
        // The watch's descriptor turns readable on every mount and unmount.
        mountNotifier_ = new QSocketNotifier(mounts_.fd(), QSocketNotifier::Read, this);
        connect(mountNotifier_, &QSocketNotifier::activated, this, [this] {
            mounts_.changed(0);
            drivesChanged();
        });
    }
    connect(c_.MSHFlexGrid1, &QTableWidget::cellClicked, this,
            [this](int row, int) { loadTaskFromRow(row); });
    // The keyboard: arrows choose a row, Enter loads it as a click does.
    c_.MSHFlexGrid1->installEventFilter(this);
    c_.MSHFlexGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(c_.MSHFlexGrid1, &QTableWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                // taskMenu() gives null for a click below the rows, so nothing is shown there. The
                // unique_ptr deletes the menu once exec() returns, even though it has the grid as
                // its parent.
                std::unique_ptr<QMenu> menu(taskMenu(c_.MSHFlexGrid1->rowAt(at.y())));
                if (menu) {
                    menu->exec(c_.MSHFlexGrid1->viewport()->mapToGlobal(at));
                }
            });
    // A failed run of the window's own selection is told as a task's is.
    connect(&runs_, &RunController::windowRunFailed, this,
            [this](qint64 count, const QString& reason) {
                // For example: "Run failed: 3 Files failed; the first: …" with the reason the run
                // controller gave.
                tray_.notify("Tavelin", "Run failed: " + QString::number(count) +
                                            " Files failed; the first: " + reason);
            });
    connect(&runs_, &RunController::taskRunRecorded, this, &TaskController::taskRunRecorded);
    connect(&runs_, &RunController::databaseError, this, &TaskController::reportDatabaseError);
    connect(&runs_, &RunController::taskClaimedElsewhere, this, &TaskController::refreshTaskGrid);
    // The tray's request queues every unpaused task that is not already queued, not only the tasks
    // that are due.
    connect(&tray_, &TrayController::runDueRequested, this, &TaskController::runAllTasksNow);
    // A change made by another program shows within a second; the check reads no disk.
    auto* poll = new QTimer(this);
    poll->setObjectName("TaskFilePoll");
    // checkTaskFile() does nothing until the store has been opened.
    connect(poll, &QTimer::timeout, this, &TaskController::checkTaskFile);
    poll->start(250);
    // Each waiting task's server is asked at most every ShareWait::kAskEverySeconds.
    auto* shares = new QTimer(this);
    shares->setObjectName("SharePoll");
    connect(shares, &QTimer::timeout, this, &TaskController::askWaitingShares);
    // Every 5 s, but askWaitingShares() returns early while an earlier ask is still running, so
    // asks never overlap.
    shares->start(5000);
}

TaskController::~TaskController() {
    // Its answers are for this object: the asking ends first (each server's time-out bounds it).
    if (askThread_) {
        // Blocking here keeps the worker from reaching `this` after the object is gone.
        askThread_->wait();
    }
}

bool TaskController::askingShares() const {
    // askThread_ stays set after its run ends; isFinished() tells a finished worker from a running
    // one.
    return askThread_ && !askThread_->isFinished();
}

void TaskController::askWaitingShares() {
    // With no probe, shares are never asked. The store has to be open, because the waiting shares
    // are read from it.
    if (shareProbe_ == nullptr || askingShares() || !ensureStore()) {
        return;
    }
    // Reads from the store which waiting tasks' servers are due to be asked at this instant.
    auto asks = due_.shareWait().toAsk(*store_, clock_.instant());
    if (!asks) {
        reportDatabaseError(QString::fromStdString(asks.error().message));
        return;
    }
    if (asks->empty()) {
        return;
    }
    // A server that does not answer takes seconds to give up on: never on the window's thread.
    askThread_.reset(QThread::create([this, probe = shareProbe_, list = std::move(*asks)] {
        auto answers = ShareWait::ask(list, *probe);
        // The queued call runs sharesAnswered() on the thread `this` lives on, so store_ and due_
        // are only used from there.
        QMetaObject::invokeMethod(
            this, [this, found = std::move(answers)] { sharesAnswered(found); },
            Qt::QueuedConnection);
    }));
    askThread_->start();
}

void TaskController::sharesAnswered(const std::vector<ShareWait::Answer>& answers) {
    if (!ensureStore()) {
        return;
    }
    // answered() records the answers and returns how many tasks they made due; any at all triggers
    // a due-task pass.
    auto due = due_.shareWait().answered(*store_, answers, clock_.instant());
    if (!due) {
        reportDatabaseError(QString::fromStdString(due.error().message));
        return;
    }
    if (*due > 0) {
        runDueTasks();
    }
}

void TaskController::checkTaskFile() {
    if (!store_) {
        return; // not opened yet: the first fill reads it
    }
    const auto version = store_->dataVersion();
    // A version that cannot be read skips the refresh without any report. An unchanged version
    // costs nothing beyond the query.
    if (version && shownVersion_ != *version) {
        refreshTaskGrid();
    }
}

void TaskController::runAllTasksNow() {
    if (!ensureStore()) {
        return;
    }
    auto tasks = store_->listTasks();
    if (!tasks) {
        reportDatabaseError(QString::fromStdString(tasks.error().message));
        return;
    }
    for (const auto& task : *tasks) {
        // Paused tasks and tasks already in the queue are skipped, so asking twice does not stack
        // duplicate runs.
        if (!task.task_paused && !runs_.isQueued(task.task_name)) {
            runs_.queueTask(task, TaskRunEntry::kManual);
        }
    }
}

// "Last run" is the task with the latest last date among those that have run; "Next" is the
// unpaused task with the earliest next date. The comparisons are strict, so on a tie the earlier
// task in the list wins. For example, with A last 10:00 next 12:00 and B last 11:00, paused, next
// 11:30, it shows B as last run and A at 12:00 as next.
void TaskController::showScheduleInTray(const std::vector<TaskRecord>& tasks) {
    const TaskRecord* last = nullptr;
    const TaskRecord* next = nullptr;
    for (const auto& t : tasks) {
        // A task whose status is NotRun is passed over even when it carries a last date.
        if (t.task_success != TaskStatus::NotRun && t.task_lastdate &&
            (last == nullptr || *t.task_lastdate > *last->task_lastdate)) {
            last = &t;
        }
        if (!t.task_paused && t.task_nextdate &&
            (next == nullptr || *t.task_nextdate < *next->task_nextdate)) {
            next = &t;
        }
    }
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    tray_.showSchedule(last == nullptr ? QString("Last run: none yet")
                                       : "Last run: " + text(last->task_name) + ", " +
                                             text(last->task_lastdate->display()) + ", " +
                                             text(std::string(statusText(last->task_success))),
                       next == nullptr ? QString("Next: no task scheduled")
                                       : "Next: " + text(next->task_name) + " at " +
                                             text(next->task_nextdate->display()));
}

// Opens the store on first use and keeps it open from then on. A failed open is reported and tried
// again by the next caller.
bool TaskController::ensureStore() {
    if (store_) {
        return true;
    }
    // A folder that cannot be prepared becomes the store's error, so both failures share the one
    // report below.
    auto ok = TaskDatabaseLocation::prepareFolder(databasePath_);
    // The window's first open is about to write: every page is checked once here.
    SqliteDatabase::Options options;
    options.fullCheck = true;
    auto store = ok ? TaskStore::open(databasePath_, options)
                    : Result<TaskStore>(std::unexpected(ok.error()));
    if (!store) {
        reportDatabaseError(QString::fromStdString(store.error().message));
        return false;
    }
    store_.emplace(std::move(*store));
    // Clearing the last error lets a later failure with the same text as an earlier one be shown
    // again.
    lastError_.clear();
    // An older file held these names twice; the database keeps names unique from now on.
    for (const auto& r : store_->renamedOnOpen()) {
        messages_.show(MessageBoxes::Icon::Information, QString(),
                       "Two tasks had the name '" + QString::fromStdString(r.from) +
                           "': the second is now named '" + QString::fromStdString(r.to) + "'.",
                       MessageBoxes::Ok);
    }
    return true;
}

void TaskController::reportDatabaseError(const QString& message) {
    // Told once, in a box and on the status line; the tick retries quietly every second.
    if (message == lastError_) {
        return;
    }
    lastError_ = message;
    c_.lblStatus->showMessage(message);
    messages_.show(MessageBoxes::Icon::Exclamation, QString(), message, MessageBoxes::Ok);
}

void TaskController::rescheduleTasks() {
    if (!ensureStore()) {
        return;
    }
    // Runs missed before this start are catch-up runs.
    due_.restart(clock_.instant());
    // A failed reschedule is reported, but the drive check and the refresh still go ahead.
    if (auto ok = store_->rescheduleTasks(clock_); !ok) {
        reportDatabaseError(QString::fromStdString(ok.error().message));
    }
    // A drive plugged in while nothing watched owes its tasks a run (the next tick makes it);
    // one away is noted.
    if (auto due = due_.drivesChanged(*store_, clock_.instant()); !due) {
        reportDatabaseError(QString::fromStdString(due.error().message));
    }
    refreshTaskGrid();
}

void TaskController::refreshTaskGrid() {
    if (!ensureStore()) {
        // With no store, the grid is emptied rather than left showing stale rows.
        TaskGrid::fill(c_.MSHFlexGrid1, {});
        return;
    }
    // Read before the list: a change made in between shows on the next check.
    if (const auto version = store_->dataVersion()) {
        shownVersion_ = *version;
    }
    auto tasks = store_->listTasks();
    if (!tasks) {
        reportDatabaseError(QString::fromStdString(tasks.error().message));
        return;
    }
    TaskGrid::fill(c_.MSHFlexGrid1, *tasks);
    showScheduleInTray(*tasks);
}

void TaskController::loadTaskFromRow(int row) {
    const QString name = TaskGrid::nameAt(c_.MSHFlexGrid1, row);
    // A row whose name reads "Scheduled Tasks" is passed over like an empty one.
    if (name.isEmpty() || name == "Scheduled Tasks" || !ensureStore()) {
        return;
    }
    auto found = store_->findTask(name.toStdString());
    // A read error and a missing task both end here silently.
    if (!found || !*found) {
        return; // gone since the grid was filled
    }
    const TaskRecord& t = **found;
    selection_.loadTask(QString::fromStdString(t.task_source),
                        QString::fromStdString(t.task_destination),
                        QString::fromStdString(t.task_interval), t.task_subfolders,
                        QString::fromStdString(t.task_filetypes), t.task_uncpath,
                        QString::fromStdString(t.task_exclude));
}

void TaskController::saveSelectionAsTask() {
    // The dialog has its own interval, so a locked window can save its selection; a rate in the
    // update box is offered, a daily time is not (for a task "hh:mm" means every hh:mm).
    const std::string rate =
        UpdateRates::canonicalRate(c_.cboUpdateRate->currentText().toStdString());
    const QString offered =
        UpdateRates::intervalFor(rate).empty() ? QString() : QString::fromStdString(rate);
    // The dialog calls saveTask() with what was typed; its return decides whether the dialog
    // closes, and false keeps it open for correction.
    TaskInput dialog(
        window_,
        [this](const QString& name, const TaskOptions& options) { return saveTask(name, options); },
        offered);
    // A new task leaves out what the window's selection leaves out, unless changed here.
    dialog.leaveOutBox()->setText(QString::fromStdString(selection_.selection().exclude));
    runDialog_(dialog);
}

// Returns true when the text does not parse, after showing the parser's message.
bool TaskController::refusedExclusions(const QString& exclude) {
    auto rules = ExclusionRules::parse(exclude.toStdString());
    if (rules) {
        return false;
    }
    messages_.show(MessageBoxes::Icon::None, QString(),
                   QString::fromStdString(rules.error().message), MessageBoxes::Ok);
    return true;
}

std::optional<std::int64_t> TaskController::typedLimitRate(const QString& typed) {
    const QString text = typed.trimmed();
    // An empty box gives 0; a text such as "5M" or "500K" gives its byte count; anything else is
    // refused with a message and nullopt.
    if (text.isEmpty()) {
        return 0;
    }
    if (auto rate = ByteRate::parse(text.toStdString())) {
        return rate;
    }
    messages_.show(MessageBoxes::Icon::None, QString(),
                   "Limit rate takes bytes per second with K, M or G (5M = 5 MiB/s, 500K), not '" +
                       text + "'",
                   MessageBoxes::Ok);
    return std::nullopt;
}

// A known rate becomes its stored interval. Anything else is kept trimmed, as typed, for addTask()
// or updateTask() to accept or refuse.
std::string TaskController::taskIntervalOf(const QString& typed) {
    const std::string text = typed.trimmed().toStdString();
    const std::string rate = UpdateRates::canonicalRate(text);
    return rate.empty() ? text : UpdateRates::intervalFor(rate);
}

// The return value closes the dialog when true. A store that cannot be opened closes it, since the
// error has already been told.
bool TaskController::saveTask(const QString& name, const TaskOptions& options) {
    if (!ensureStore()) {
        return true;
    }
    if (refusedExclusions(options.exclude)) {
        return false; // put right in the dialog
    }
    const auto limitRate = typedLimitRate(options.limitRate);
    if (!limitRate) {
        return false;
    }
    const Selection s = selection_.selection();
    if (s.typedDestination) {
        // Stored as typed, a relative path would land below whatever folder serve runs in.
        if (auto ok = NetworkShare::checkTyped(s.destinationRoot); !ok) {
            messages_.show(MessageBoxes::Icon::None, QString(),
                           QString::fromStdString(ok.error().message), MessageBoxes::Ok);
            return true; // the path is typed in the window, not in the dialog
        }
    }
    TaskRecord draft;
    draft.task_name = name.toStdString();
    draft.task_source = s.sourceRoot;
    draft.task_destination = s.destinationRoot;
    draft.task_subfolders = s.subfolders;
    draft.task_interval = taskIntervalOf(options.interval);
    draft.task_filetypes = s.pattern;
    draft.task_uncpath = s.typedDestination;
    draft.task_catchup = options.catchUp;
    draft.task_onchange = options.onChange;
    draft.task_ondrive = options.onDrive;
    draft.task_keepversions = options.keepVersions;
    draft.task_exclude = options.exclude.toStdString();
    draft.task_limit_rate = *limitRate;
    // A typed network destination is identified by its address and credentials, a local one by the
    // volume it lies on. This identity is what drive and share waits match against.
    draft.task_volume = draft.task_uncpath ? NetworkAddress::identityOf(draft.task_destination,
                                                                        draft.task_credentials)
                                           : DriveWait::volumeOf(volumeIdentity_, draft);
    // addTask() is given the current instant along with the draft.
    auto saved = store_->addTask(draft, clock_.instant());
    if (!saved) {
        messages_.show(MessageBoxes::Icon::None, QString(),
                       QString::fromStdString(saved.error().message), MessageBoxes::Ok);
        // A refused interval or name keeps the dialog open; a taken name closes it.
        return saved.error().kind != Error::Kind::BadInterval &&
               saved.error().kind != Error::Kind::BadName;
    }
    refreshTaskGrid();
    return true;
}

void TaskController::removeSelectedTask() {
    const QString name = TaskGrid::nameAt(c_.MSHFlexGrid1, c_.MSHFlexGrid1->currentRow());
    // Nothing happens when no row is current or the current row has no task name.
    if (c_.MSHFlexGrid1->currentRow() < 0 || name.isEmpty()) {
        return; // no task chosen: nothing to ask about
    }
    removeTask(name);
}

void TaskController::removeTask(const QString& name) {
    // No is the default: Enter alone never deletes a task.
    const int answer = messages_.show(MessageBoxes::Icon::None, "Warning",
                                      "Do you really want to delete this task? " + name,
                                      MessageBoxes::Yes | MessageBoxes::No, MessageBoxes::No);
    if (answer != MessageBoxes::Yes || !ensureStore()) {
        return;
    }
    if (auto ok = store_->deleteTask(name.toStdString()); !ok) {
        reportDatabaseError(QString::fromStdString(ok.error().message));
    }
    // The grid is refilled even after a failed delete, so it shows what the store holds.
    refreshTaskGrid();
}

// The caller owns the returned menu. Every action captures the task's name, not the row, so a
// refill before the click still acts on the same task.
QMenu* TaskController::taskMenu(int row) {
    const QString name = TaskGrid::nameAt(c_.MSHFlexGrid1, row);
    if (row < 0 || name.isEmpty()) {
        return nullptr;
    }
    // Making the clicked row current also keeps removeSelectedTask() pointing at the same task.
    c_.MSHFlexGrid1->setCurrentCell(row, 0);
    auto* menu = new QMenu(c_.MSHFlexGrid1);
    menu->setObjectName("TaskMenu");
    connect(menu->addAction("Run now"), &QAction::triggered, this, [this, name] { runNow(name); });
    connect(menu->addAction("Edit\u2026"), &QAction::triggered, this,
            [this, name] { editTask(name); });
    // When the task cannot be read, the menu offers "Pause".
    bool paused = false;
    if (ensureStore()) {
        if (auto task = store_->findTask(name.toStdString()); task && *task) {
            paused = (*task)->task_paused;
        }
    }
    connect(menu->addAction(paused ? "Resume" : "Pause"), &QAction::triggered, this,
            [this, name, paused] { setTaskPaused(name, !paused); });
    connect(menu->addAction("History\u2026"), &QAction::triggered, this,
            [this, name] { showHistory(name); });
    connect(menu->addAction("Restore\u2026"), &QAction::triggered, this,
            [this, name] { restoreTask(name); });
    connect(menu->addAction("Verify\u2026"), &QAction::triggered, this,
            [this, name] { verifyTask(name); });
    connect(menu->addAction("Remove"), &QAction::triggered, this,
            [this, name] { removeTask(name); });
    return menu;
}

// Returns a copy of the named task. When the task is gone, the grid is refilled so its row
// disappears.
std::optional<TaskRecord> TaskController::taskOfRow(const QString& name) {
    if (!ensureStore()) {
        return std::nullopt;
    }
    auto task = store_->findTask(name.toStdString());
    if (!task || !*task) {
        refreshTaskGrid(); // gone since the grid was filled
        return std::nullopt;
    }
    return std::move(**task);
}

void TaskController::editTask(const QString& name) {
    const auto task = taskOfRow(name);
    if (!task) {
        return;
    }
    // The old name is captured, so a rename in the dialog still updates the right record.
    const std::string was = name.toStdString();
    TaskInput dialog(
        window_,
        [this, was](const QString& newName, const TaskOptions& options) {
            return saveEditedTask(was, newName, options);
        },
        QString(), &*task);
    runDialog_(dialog);
}

bool TaskController::saveEditedTask(const std::string& name, const QString& newName,
                                    const TaskOptions& options) {
    if (!ensureStore()) {
        return true;
    }
    auto found = store_->findTask(name);
    if (!found || !*found) {
        refreshTaskGrid();
        return true; // removed meanwhile: nothing left to save
    }
    // The draft starts from the stored record, so fields the dialog does not edit (typed-path
    // flag, credentials, pause state) carry over unchanged.
    TaskRecord draft = **found;
    draft.task_name = newName.toStdString();
    draft.task_source = options.source.toStdString();
    draft.task_destination = options.destination.toStdString();
    // An empty pattern is stored as "*.*".
    draft.task_filetypes = options.pattern.isEmpty() ? "*.*" : options.pattern.toStdString();
    draft.task_subfolders = options.subfolders;
    draft.task_interval = taskIntervalOf(options.interval);
    draft.task_catchup = options.catchUp;
    draft.task_onchange = options.onChange;
    draft.task_ondrive = options.onDrive;
    draft.task_keepversions = options.keepVersions;
    draft.task_exclude = options.exclude.toStdString();
    // The checks come after the draft is filled; a refused check just drops the draft and keeps
    // the dialog open.
    if (refusedExclusions(options.exclude)) {
        return false;
    }
    const auto limitRate = typedLimitRate(options.limitRate);
    if (!limitRate) {
        return false;
    }
    draft.task_limit_rate = *limitRate;
    // The typed-path check uses the task's own flag, not the window's current selection.
    if (draft.task_uncpath) {
        if (auto ok = NetworkShare::checkTyped(draft.task_destination); !ok) {
            messages_.show(MessageBoxes::Icon::None, QString(),
                           QString::fromStdString(ok.error().message), MessageBoxes::Ok);
            return false;
        }
    }
    // The destination identity is recomputed only when the destination text changed, so an
    // unchanged task keeps the identity it was saved with.
    if (draft.task_destination != (*found)->task_destination) {
        draft.task_volume = draft.task_uncpath ? NetworkAddress::identityOf(draft.task_destination,
                                                                            draft.task_credentials)
                                               : DriveWait::volumeOf(volumeIdentity_, draft);
    }
    auto saved = store_->updateTask(name, draft, clock_.instant());
    if (!saved) {
        messages_.show(MessageBoxes::Icon::None, QString(),
                       QString::fromStdString(saved.error().message), MessageBoxes::Ok);
        // What was typed stays to be put right, unless the task is gone.
        return saved.error().kind == Error::Kind::NotFound;
    }
    refreshTaskGrid();
    return true;
}

void TaskController::setTaskPaused(const QString& name, bool paused) {
    if (!ensureStore()) {
        return;
    }
    if (auto ok = store_->setPaused(name.toStdString(), paused, clock_.instant()); !ok) {
        reportDatabaseError(QString::fromStdString(ok.error().message));
    }
    refreshTaskGrid();
}

void TaskController::runNow(const QString& name) {
    if (!ensureStore()) {
        return;
    }
    auto task = store_->findTask(name.toStdString());
    if (task && *task) {
        // A manual run is queued even when the task is paused or already queued; a task that is
        // gone is ignored.
        runs_.queueTask(**task, TaskRunEntry::kManual);
    }
}

void TaskController::showHistory(const QString& name) {
    if (!ensureStore()) {
        return;
    }
    // At most kHistoryPerTask runs are read.
    auto runs = store_->history(name.toStdString(), TaskStore::kHistoryPerTask);
    if (!runs) {
        reportDatabaseError(QString::fromStdString(runs.error().message));
        return;
    }
    TaskHistory dialog(window_, name, std::move(*runs));
    runHistory_(dialog);
}

namespace {

// The copies below any of `paths` (all of them when none is chosen).
std::vector<KeptCopy> copiesBelow(const std::vector<KeptCopy>& copies, const QStringList& paths) {
    if (paths.isEmpty()) {
        return copies;
    }
    std::vector<KeptCopy> chosen;
    for (const auto& c : copies) {
        for (const auto& p : paths) {
            const std::string path = p.toStdString();
            // A copy matches a chosen path when it is that path or lies below it on a '/'
            // boundary: "docs" takes "docs" and "docs/a.txt" but not "docs2/a.txt".
            if (c.path == path || (c.path.starts_with(path) && c.path.size() > path.size() &&
                                   c.path[path.size()] == '/')) {
                chosen.push_back(c);
                break;
            }
        }
    }
    return chosen;
}

} // namespace

// Lists the task's kept copies and shows the restore dialog; each restore the dialog asks for runs
// as a side job on the run controller.
void TaskController::restoreTask(const QString& name) {
    const auto task = taskOfRow(name);
    if (!task) {
        return;
    }
    const TaskRecord& record = *task;
    const Selection selection = TaskRunner::selectionOf(record);
    auto base = Verifier(runs_.volumes(), runs_.fileOps()).destinationBase(selection);
    auto copies = base ? VersionCatalog::list(*base, "")
                       : Result<std::vector<KeptCopy>>(std::unexpected(base.error()));
    if (!copies) {
        // A destination or catalogue error shows on the status line only; no dialog opens.
        c_.lblStatus->showMessage(QString::fromStdString(copies.error().message));
        return;
    }
    RestoreDialog dialog(window_, name, *copies, QString::fromStdString(record.task_source));
    connect(&dialog, &RestoreDialog::stopAsked, this, [this] { runs_.stopRun(); });
    auto finished =
        connect(&runs_, &RunController::sideJobFinished, &dialog, [&dialog](const QString& status) {
            dialog.setRunning(false);
            dialog.showStatus(status);
        });
    connect(&dialog, &RestoreDialog::restoreAsked, this,
            [this, &dialog, all = *copies, destination = *base, taskName = record.task_name](
                const QStringList& paths, std::optional<qint64> asOf, const QString& target) {
                const auto chosen = copiesBelow(all, paths);
                const std::optional<Instant> when =
                    asOf ? std::optional(Instant{*asOf}) : std::nullopt;
                const std::string into = target.toStdString();
                auto job = [this, chosen, when, into, destination,
                            taskName](RunObserver& observer) -> std::string {
                    const Instant started = runs_.clock().instant();
                    auto choice = RestoreChoice::choose(chosen, when ? std::optional(when->seconds)
                                                                     : std::nullopt);
                    RestoreRun run(runs_.fileOps(), &observer);
                    auto r = run.run(choice.chosen, destination, into, false);
                    if (!r) {
                        return r.error().message;
                    }
                    // The copies' noCopyBefore list from the choice is carried into the result.
                    r->noCopyBefore = std::move(choice.noCopyBefore);
                    SqliteDatabase::Options options;
                    // With create off, history is recorded only into an existing database. A
                    // failed open skips the record, and the summary is still returned.
                    options.create = false;
                    if (auto store = TaskStore::open(runs_.databasePath(), options)) {
                        store->recordHistoryOnly(SideRunReport::restoreEntry(
                            taskName, *r, started, runs_.clock().instant()));
                    }
                    std::string line = SideRunReport::restoreSummary(*r, when);
                    if (!r->failures.empty()) {
                        // For example, 3 failures append " -:- 3 Files failed" to the summary.
                        line += " -:- " + std::to_string(r->failures.size()) + " Files failed";
                    }
                    return r->stopped ? line + " (stopped)" : line;
                };
                // The run controller refuses a side job while another run is going on; the dialog
                // then only shows why.
                if (runs_.startSideJob(std::move(job))) {
                    dialog.setRunning(true);
                } else {
                    dialog.showStatus("Another run is going on; try again when it has ended.");
                }
            });
    runRestore_(dialog);
    disconnect(finished);
    // The dialog has closed; a restore it started and that is still running is stopped.
    if (runs_.busy()) {
        runs_.stopRun(); // a restore still going ends with its dialog
    }
}

void TaskController::verifyTask(const QString& name) {
    const auto task = taskOfRow(name);
    if (!task) {
        return;
    }
    const TaskRecord& record = *task;
    const Selection selection = TaskRunner::selectionOf(record);
    // The flag is shared between the job, which sets it, and the finish handler, which reads it.
    auto differences = std::make_shared<bool>(false);
    auto job = [this, selection, differences,
                taskName = record.task_name](RunObserver& observer) -> std::string {
        const Instant started = runs_.clock().instant();
        auto r = Verifier(runs_.volumes(), runs_.fileOps()).verify(selection, &observer, false);
        if (!r) {
            return r.error().message;
        }
        SqliteDatabase::Options options;
        options.create = false;
        if (auto store = TaskStore::open(runs_.databasePath(), options)) {
            store->recordHistoryOnly(
                SideRunReport::verifyEntry(taskName, *r, started, runs_.clock().instant()));
        }
        *differences = !r->differences.empty() || !r->failures.empty();
        return SideRunReport::verifySummary(*r) + (r->stopped ? " (stopped)" : "");
    };
    if (!runs_.startSideJob(std::move(job))) {
        c_.lblStatus->showMessage("Another run is going on; verify when it has ended.");
        return;
    }
    // The differences are listed in the task's history, shown once the verification ends.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(&runs_, &RunController::sideJobFinished, this,
                    [this, name, differences, once](const QString&) {
                        disconnect(*once);
                        if (*differences) {
                            showHistory(name);
                        }
                    });
}

void TaskController::showWindowHistory() {
    if (!ensureStore()) {
        return;
    }
    auto runs = store_->windowHistory(TaskStore::kHistoryPerTask);
    if (!runs) {
        reportDatabaseError(QString::fromStdString(runs.error().message));
        return;
    }
    TaskHistory dialog(window_, QString::fromUtf8(TaskRunEntry::kWindowName), std::move(*runs));
    runHistory_(dialog);
}

bool TaskController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == c_.MSHFlexGrid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter is consumed, so the grid does not also act on it; other keys, such as the arrows,
        // go on to the grid.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            loadTaskFromRow(c_.MSHFlexGrid1->currentRow());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TaskController::runDueTasks() {
    if (!ensureStore()) {
        return;
    }
    // dueNow() returns each due task together with the trigger that made it due.
    auto due = due_.dueNow(*store_, clock_.instant());
    if (!due) {
        reportDatabaseError(QString::fromStdString(due.error().message));
        return;
    }
    // The folder watches are brought in line with the task list before the due runs are queued.
    watchChanges();
    // The core decides what is due and why; the runs go through the run controller's queue
    // and thread, so the window stays responsive.
    for (const auto& [task, trigger] : *due) {
        runs_.queueTask(task, trigger);
    }
}

// Expects store_ to be open; its only caller has just ensured it. A failed task list skips the
// whole pass.
void TaskController::watchChanges() {
    auto tasks = store_->listTasks();
    if (!tasks) {
        return;
    }
    // sync() returns the tasks whose folders need more watches than the system allows; each is
    // told once on the status line and in the tray.
    for (const auto& n : changes_.sync(*tasks)) {
        const QString text = "Task '" + QString::fromStdString(n.task) +
                             "' copies on its interval only: watching it for changes needs " +
                             QString::number(n.neededWatches) +
                             " folder watches, more than the system allows";
        c_.lblStatus->showMessage(text);
        tray_.notify("Tavelin", text);
    }
    changes_.poll();
    for (const auto& name : changes_.due()) {
        auto task = store_->findTask(name);
        if (task && *task && runs_.isQueued(name)) {
            // A task already queued is not queued again: postponing keeps one more run owed for
            // after the current one.
            changes_.postpone(name); // one more run once the one under way is done
        } else if (task && *task) {
            runs_.queueTask(**task, TaskRunEntry::kChange);
        } else {
            // A task deleted since its change was seen is dropped from change tracking.
            changes_.finished(name);
        }
    }
}

void TaskController::taskRunRecorded(const TaskRunOutcome& outcome) {
    // Marking the run finished first lets the next change to its folders queue a new run.
    changes_.finished(outcome.task.task_name);
    refreshTaskGrid();
    const std::string& name = outcome.task.task_name;
    // The same for every run of the session (a confined desktop, most often): told once.
    if (!outcome.run.priorityFailure.empty() && !toldPriority_) {
        toldPriority_ = true;
        const QString text = "Background runs keep the normal priority: " +
                             QString::fromStdString(outcome.run.priorityFailure);
        c_.lblStatus->showMessage(text);
        tray_.notify("Tavelin", text);
    }
    if (outcome.ok()) {
        // A success clears the note, so the next time the drive is away is told again.
        toldDriveAbsent_.erase(name);
        return;
    }
    // An unplugged drive fails every interval; telling it each time would only be noise.
    if (outcome.driveAbsent && !toldDriveAbsent_.insert(name).second) {
        return;
    }
    tray_.notify("Tavelin",
                 QString::fromStdString("Task '" + name + "' failed: " + outcome.firstFailure));
}

// Called when the mount watch fires. Any task made due by the change starts a due-task pass at
// once.
void TaskController::drivesChanged() {
    if (!ensureStore()) {
        return;
    }
    auto due = due_.drivesChanged(*store_, clock_.instant());
    if (!due) {
        reportDatabaseError(QString::fromStdString(due.error().message));
        return;
    }
    if (*due > 0) {
        runDueTasks();
    }
}

} // namespace tavelin::gui
