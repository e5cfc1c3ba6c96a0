/*
 * Drives the main window through a GuiFixture and checks the task grid, the task dialog, scheduled
 * and manual runs, the tray and the About box. The task file is written and read through a second
 * TaskStore connection, as another process would. Each test builds its own fixture and calls
 * startUp. It then changes the store behind the window's back with otherStore or addTask, and
 * either asks the window to refresh or ticks the scheduler. The dialog is never shown:
 * setDialogRunner swaps in a lambda that fills the boxes, calls confirm and returns the result.
 * The expected dates imply the fixture clock starts at 10.03.2026 10:00:00, so a task saved at
 * 09:45 with the default 00:15 interval is due on the first tick.
 */
#include "core/tasks/TaskStore.h"
#include "gui/run/RunController.h"
#include "gui/scheduler/SchedulerTick.h"
#include "gui/selection/MainState.h"
#include "gui/tasks/TaskController.h"
#include "gui/tasks/TaskInput.h"
#include "gui/tray/TrayController.h"
#include "gui/ui/DirList.h"
#include "gui/ui/FrmAbout.h"
#include "gui/ui/StatusLine.h"
#include "tests/gui/GuiFixture.h"
#include "tests/gui/MouseEvents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QtTest>
#include <thread>

using namespace tavelin;
using namespace tavelin::test;

namespace {

// A confined desktop: lowering a thread's priority is not permitted.
class RefusedPriority final : public ThreadPriority {
  public:
    // Fails every I/O priority request with an error naming the thread, so the window's warning
    // can be matched on its text; setNice succeeds, so only the I/O part is refused.
    Result<void> setIoPriority(pid_t thread, int) const override {
        return fail("cannot set the I/O priority of thread " + std::to_string(thread) +
                    ": Operation not permitted");
    }
    Result<void> setNice(pid_t, int) const override { return {}; }
};

// A second connection to the window's task file, as tavelin-cli would have.
TaskStore otherStore(GuiFixture& f) {
    // Opens the same db/tasks.db the window uses; each call gives a new connection, closed when
    // the returned store goes out of scope.
    auto s = TaskStore::open(f.tree.path("db/tasks.db"));
    // qFatal ends the whole test run, since there is no store to return and no test can go on
    // without one.
    if (!s) {
        qFatal("%s", s.error().message.c_str());
    }
    return std::move(*s);
}

// Saves a task through a separate connection with savedAt as its save time, so its next run is
// savedAt plus interval: with the default 00:15, a task saved at 09:45 falls due at 10:00. The
// source is the named folder under the fixture tree, and the destination is out/<name>.
void addTask(GuiFixture& f, const std::string& name, const std::string& folder, const char* savedAt,
             const std::string& interval = "00:15") {
    TaskRecord r;
    r.task_name = name;
    r.task_source = f.tree.path(folder);
    r.task_destination = f.tree.path("out/" + name);
    r.task_subfolders = true;
    r.task_interval = interval;
    auto store = otherStore(f);
    // A failing QVERIFY here returns from addTask only; the failure is recorded for the running
    // test, but the calling test keeps going.
    QVERIFY(store.addTask(r, at(savedAt)).has_value());
}

// Reads one grid row as text, with a missing item read as an empty string, so the trailing empty
// rows compare equal to six empty strings.
QStringList row(QTableWidget* g, int r) {
    QStringList cells;
    for (int col = 0; col < g->columnCount(); ++col) {
        cells << (g->item(r, col) ? g->item(r, col)->text() : QString());
    }
    return cells;
}

} // namespace

// Each private slot is one test; a slot with a _data twin runs once for each row the twin adds
// with QTest::newRow.
class TaskWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // An empty store leaves the grid with no rows and disabled. Three tasks give six rows: the
    // tasks first, then three empty rows. The expected order (nine, ten, midnight) is neither
    // insertion nor name order; it follows the tasks' times, earliest first. midnight, saved at
    // 23:00 with a 01:00 interval, shows its next time on the following day, 11.03.2026 00:00:00,
    // and "-" as status, since it has not run. Column widths must survive the refresh.
    void gridAfterRefresh() {
        GuiFixture f;
        f.window->startUp();
        auto* g = f.c().MSHFlexGrid1;
        QCOMPARE(g->rowCount(), 0);
        QVERIFY(!g->isEnabled());
        QCOMPARE(g->columnCount(), 6);
        const QStringList headers{"Scheduled Tasks", "Source",    "Destination",
                                  "Last Time",       "Next Time", "Status"};
        const int widths[] = {120, 127, 127, 107, 107, 40};
        for (int col = 0; col < 6; ++col) {
            QCOMPARE(g->horizontalHeaderItem(col)->text(), headers[col]);
            QCOMPARE(g->columnWidth(col), widths[col]);
        }

        addTask(f, "ten", "a", "10.03.2026 09:00:00", "01:00");
        addTask(f, "nine", "b", "10.03.2026 08:30:00", "00:30");
        addTask(f, "midnight", "c", "10.03.2026 23:00:00", "01:00");
        // The tasks were written through another connection; refreshTaskGrid is what brings them
        // into this grid.
        f.window->tasks().refreshTaskGrid();
        QVERIFY(g->isEnabled());
        QCOMPARE(g->rowCount(), 6);
        QCOMPARE(row(g, 0).at(0), QString("nine"));
        QCOMPARE(row(g, 1).at(0), QString("ten"));
        QCOMPARE(row(g, 2), (QStringList{"midnight", QString::fromStdString(f.tree.path("c")),
                                         QString::fromStdString(f.tree.path("out/midnight")),
                                         "10.03.2026 23:00:00", "11.03.2026 00:00:00", "-"}));
        for (int r = 3; r < 6; ++r) {
            QCOMPARE(row(g, r), QStringList(6, QString()));
        }
        for (int col = 0; col < 6; ++col) {
            QCOMPARE(g->columnWidth(col), widths[col]);
        }
    }

    // The task has a UNC-style destination with task_uncpath set, so loading it must tick
    // UNCPathDestTrue and put the path in UNCDestination.
    void clickLoadsTheTask() {
        GuiFixture f;
        f.tree.mkdir("docs");
        f.window->startUp();
        auto& c = f.c();
        TaskRecord r;
        r.task_name = "docs";
        r.task_source = f.tree.path("docs");
        r.task_destination = "//server/share/docs";
        r.task_subfolders = true;
        r.task_interval = "07:30";
        r.task_filetypes = "*.odt;*.pdf";
        r.task_uncpath = true;
        QVERIFY(otherStore(f).addTask(r, at("10.03.2026 09:00:00")).has_value());
        f.window->tasks().refreshTaskGrid();

        // Row 1 is the empty row after the only task: loading it leaves Dir1 at the program folder
        // it had after startUp.
        f.window->tasks().loadTaskFromRow(1); // an empty row: nothing changes
        QCOMPARE(c.Dir1->path(), QString::fromStdString(f.tree.path("program")));

        f.window->tasks().loadTaskFromRow(0); // on a locked selection
        // The selection stays locked, so Dir1 is disabled even as it takes the task's source.
        QVERIFY(!c.Dir1->isEnabled());
        QCOMPARE(c.Dir1->path(), QString::fromStdString(f.tree.path("docs")));
        QCOMPARE(c.cboUpdateRate->currentText(), QString("07:30"));
        QVERIFY(c.optCopySubFolder->isChecked());
        QCOMPARE(c.cboFileTypes->currentText(), QString("*.odt;*.pdf"));
        QVERIFY(c.UNCPathDestTrue->isChecked());
        QCOMPARE(c.UNCDestination->text(), QString("//server/share/docs"));
    }

    // Each row sets the dialog's name and the window's update box. messages is the exact list of
    // boxes shown, as "title|text"; closed is whether the dialog ended Accepted; tasks is the
    // count in the store afterwards, the taken task included. An empty name shows nothing and
    // keeps the dialog open. A taken name is told, yet the dialog closes with no task added. "No
    // Auto" is refused with the dialog left open.
    void dialogValidation_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("tasks");
        QTest::newRow("empty name") << ""
                                    << "15 Min" << QStringList{} << false << 1;
        QTest::newRow("taken name")
            << "taken"
            << "15 Min" << QStringList{"Tavelin|Task name already exist!"} << true << 1;
        QTest::newRow("refused interval")
            << "new"
            << "No Auto" << QStringList{"Tavelin|Please enter or select the update interval!"}
            << false << 1;
        QTest::newRow("good save") << "new"
                                   << "30 Min" << QStringList{} << true << 2;
    }

    void dialogValidation() {
        QFETCH(QString, name);
        QFETCH(QString, rate);
        QFETCH(QStringList, messages);
        QFETCH(bool, closed);
        QFETCH(int, tasks);
        GuiFixture f;
        f.window->startUp();
        addTask(f, "taken", "a", "10.03.2026 09:00:00");
        f.window->tasks().refreshTaskGrid();
        // The update box is set before saving because the dialog takes its offered interval from
        // it; "No Auto" offers none and is refused.
        f.c().cboUpdateRate->setEditText(rate);
        int result = -1;
        // The runner stands in for the modal dialog: it types the name, presses OK through confirm
        // and hands back the result, which saveSelectionAsTask then acts on.
        f.window->tasks().setDialogRunner([&](gui::TaskInput& d) {
            d.nameBox()->setText(name);
            d.confirm();
            result = d.result();
            return result;
        });
        f.window->tasks().saveSelectionAsTask();
        QCOMPARE(f.messages.shown(), messages);
        QCOMPARE(result == QDialog::Accepted, closed);
        // The grid shows the store: one row and one empty row per task.
        QCOMPARE(f.c().MSHFlexGrid1->rowCount(), tasks * 2);
        auto list = otherStore(f).listTasks();
        QCOMPARE(static_cast<int>(list->size()), tasks);
        // With the clock at 10:00 and "30 Min" stored as 00:30, the new task first falls due at
        // 10:30 and has not run yet.
        if (tasks == 2) {
            const auto saved = *otherStore(f).findTask("new");
            QCOMPARE(saved->task_interval, std::string("00:30"));
            QCOMPARE(saved->task_success, TaskStatus::NotRun);
            QCOMPARE(saved->task_nextdate, at("10.03.2026 10:30:00"));
        }
    }

    void taskOptionsAreSaved_data() {
        QTest::addColumn<bool>("ticked");
        QTest::newRow("ticked (as offered)") << true;
        QTest::newRow("cleared") << false;
    }

    // onChange is always set opposite to the other three boxes, so across both rows each box is
    // checked against its own stored field.
    void taskOptionsAreSaved() {
        QFETCH(bool, ticked);
        GuiFixture f;
        f.window->startUp();
        f.c().cboUpdateRate->setEditText("30 Min");
        f.window->tasks().setDialogRunner([&](gui::TaskInput& d) {
            // QVERIFY and QCOMPARE end in a bare return on failure, which cannot compile in a
            // runner that returns int. Wrapping each check in a lambda called at once gives it a
            // void function to return from; the runner carries on after a failed check.
            [&] { QVERIFY(d.catchUpBox()->isChecked()); }();
            d.nameBox()->setText("new");
            d.catchUpBox()->setChecked(ticked);
            d.onChangeBox()->setChecked(!ticked);
            d.keepVersionsBox()->setChecked(ticked);
            [&] { QVERIFY(!d.onDriveBox()->isChecked()); }();
            [&] {
                QCOMPARE(d.onDriveBox()->text(), QString("Also copy when its drive is connected"));
            }();
            d.onDriveBox()->setChecked(ticked);
            d.confirm();
            return d.result();
        });
        f.window->tasks().saveSelectionAsTask();
        const auto saved = *otherStore(f).findTask("new");
        QVERIFY(saved.has_value());
        QCOMPARE(saved->task_catchup, ticked);
        QCOMPARE(saved->task_onchange, !ticked); // "Also copy when files change"
        QCOMPARE(saved->task_keepversions, ticked);
        QCOMPARE(saved->task_ondrive, ticked);
    }

    // "Leave out" starts with the window's own exclusions and shows the hint; a pattern that
    // can never name an entry is told with the dialog left open; the edit dialog shows and
    // saves the task's own.
    void leaveOutIsSavedWithTheTask() {
        GuiFixture f;
        f.window->startUp();
        f.c().cboUpdateRate->setEditText("30 Min");
        // The window's exclusion pattern is what the dialog's Leave out box starts with.
        f.window->state().excludePattern = "*.tmp";
        QString typed = "*.tmp;photos//raw";
        int opened = 0;
        // One runner call covers both attempts: the refused confirm leaves the dialog open, so
        // opened stays 1 and only one message is shown.
        f.window->tasks().setDialogRunner([&](gui::TaskInput& d) {
            ++opened;
            [&] {
                QCOMPARE(d.leaveOutBox()->text(), QString("*.tmp"));
                QCOMPARE(d.leaveOutBox()->placeholderText(), QString("*.tmp;~$*;node_modules/"));
                QVERIFY(d.findChild<QLabel*>("lblLeaveOut")->text() == "Leave out");
            }();
            d.nameBox()->setText("home");
            d.leaveOutBox()->setText(typed);
            d.confirm();
            [&] { QCOMPARE(d.result(), int(QDialog::Rejected)); }(); // still open
            // A pattern that can name an entry lets the second confirm accept and save.
            typed = "*.tmp;node_modules/";
            d.leaveOutBox()->setText(typed);
            d.confirm();
            return d.result();
        });
        f.window->tasks().saveSelectionAsTask();
        QCOMPARE(opened, 1);
        QCOMPARE(f.messages.shown().size(), 1);
        QVERIFY(f.messages.shown()[0].contains("invalid exclusion pattern 'photos//raw'"));
        QCOMPARE(otherStore(f).findTask("home")->value().task_exclude,
                 std::string("*.tmp;node_modules/"));

        // The edit dialog starts from the stored pattern, not from the window's "*.tmp", and an
        // emptied box saves an empty exclusion.
        f.window->tasks().setDialogRunner([&](gui::TaskInput& d) {
            [&] { QCOMPARE(d.leaveOutBox()->text(), QString("*.tmp;node_modules/")); }();
            d.leaveOutBox()->setText("");
            d.confirm();
            return d.result();
        });
        f.window->tasks().editTask("home");
        QCOMPARE(otherStore(f).findTask("home")->value().task_exclude, std::string());
    }

    // "Limit rate" reads a rate as --limit-rate does ("1.5M" is 1.5 MiB/s); one that is no
    // rate is told with the dialog left open; the edit dialog shows the stored rate so that it
    // reads back the same, and an emptied box is no limit.
    void limitRateIsSavedWithTheTask() {
        GuiFixture f;
        f.window->startUp();
        f.c().cboUpdateRate->setEditText("30 Min");
        int opened = 0;
        // A new task starts with an empty rate box. The rate box sits in its own row between the
        // drive box and Leave out, and the interval box still fits inside the dialog's height.
        f.window->tasks().setDialogRunner([&](gui::TaskInput& d) {
            ++opened;
            [&] {
                QCOMPARE(d.limitRateBox()->text(), QString());
                QCOMPARE(d.findChild<QLabel*>("lblLimitRate")->text(), QString("Limit rate"));
                // Its own row, between the drive box and "Leave out", inside the dialog.
                QVERIFY(d.limitRateBox()->geometry().top() > d.onDriveBox()->geometry().bottom());
                QVERIFY(d.limitRateBox()->geometry().bottom() < d.leaveOutBox()->geometry().top());
                QVERIFY(d.intervalBox()->geometry().bottom() < d.height());
            }();
            d.nameBox()->setText("slow");
            d.limitRateBox()->setText("5 MB");
            d.confirm();
            [&] { QCOMPARE(d.result(), int(QDialog::Rejected)); }(); // still open
            // Surrounding spaces are accepted: 1.5M is 1.5 × 1048576 = 1572864 bytes per second,
            // which is 3 << 19 as checked below.
            d.limitRateBox()->setText(" 1.5M ");
            d.confirm();
            return d.result();
        });
        f.window->tasks().saveSelectionAsTask();
        QCOMPARE(opened, 1);
        QCOMPARE(f.messages.shown().size(), 1);
        QVERIFY2(f.messages.shown()[0].contains("Limit rate takes bytes per second with K, M or "
                                                "G (5M = 5 MiB/s, 500K), not '5 MB'"),
                 qPrintable(f.messages.shown()[0]));
        QCOMPARE(otherStore(f).findTask("slow")->value().task_limit_rate, std::int64_t{3} << 19);

        QString shown;
        // Editing shows the stored 1572864 as 1572864 / 1024 = 1536K, a whole number that reads
        // back the same. "-1" is refused with a second message, and an emptied box stores 0, no
        // limit.
        f.window->tasks().setDialogRunner([&](gui::TaskInput& d) {
            shown = d.limitRateBox()->text();
            [&] { QVERIFY(d.intervalBox()->geometry().bottom() < d.height()); }();
            d.limitRateBox()->setText("-1");
            d.confirm();
            [&] { QCOMPARE(d.result(), int(QDialog::Rejected)); }();
            d.limitRateBox()->setText("");
            d.confirm();
            return d.result();
        });
        f.window->tasks().editTask("slow");
        QCOMPARE(shown, QString("1536K"));
        QCOMPARE(f.messages.shown().size(), 2);
        QCOMPARE(otherStore(f).findTask("slow")->value().task_limit_rate, std::int64_t{0});
    }

    // offered is what the dialog's interval box shows. A rate in the update box is carried over in
    // the dialog's own spelling, so "2 Hrs" becomes "2  hrs" with two spaces. A time of day, No
    // Auto or an empty box leaves the interval box empty.
    void dialogOffersTheUpdateRate_data() {
        QTest::addColumn<QString>("updateBox");
        QTest::addColumn<QString>("offered");
        QTest::newRow("a rate") << "30 Min"
                                << "30 Min";
        QTest::newRow("a rate typed loosely") << "2 Hrs"
                                              << "2  hrs";
        QTest::newRow("a daily time is not carried over") << "07:30"
                                                          << "";
        QTest::newRow("no auto") << "No Auto"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void dialogOffersTheUpdateRate() {
        QFETCH(QString, updateBox);
        QFETCH(QString, offered);
        GuiFixture f;
        f.window->startUp();
        f.c().cboUpdateRate->setEditText(updateBox);
        QString shown = "(no dialog)";
        QStringList choices;
        f.window->tasks().setDialogRunner([&](gui::TaskInput& d) {
            shown = d.intervalBox()->currentText();
            for (int i = 0; i < d.intervalBox()->count(); ++i) {
                choices << d.intervalBox()->itemText(i);
            }
            // Returning 0 rather than Accepted cancels the dialog, so nothing is saved and only
            // what the dialog offered is recorded.
            return 0;
        });
        f.window->tasks().saveSelectionAsTask();
        QCOMPARE(shown, offered);
        // The list of choices is the same for every row, whatever the update box holds.
        QCOMPARE(choices, (QStringList{"15 Min", "30 Min", "1  hrs", "2  hrs"}));
    }

    // Every start is locked: the update box cannot be changed, and the dialog's own interval is
    // all a task needs. Typed "hh:mm" is a period for a task even where the update box holds a
    // time of day.
    void aLockedWindowSavesATaskWithTheDialogsInterval_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("stored");
        QTest::newRow("every 01:30") << "01:30" << QStringList{} << "01:30";
        QTest::newRow("a rate") << "1  hrs" << QStringList{} << "01:00";
        QTest::newRow("empty") << ""
                               << QStringList{"Tavelin|Please enter or select the update interval!"}
                               << "";
        QTest::newRow("no auto")
            << "No Auto" << QStringList{"Tavelin|Please enter or select the update interval!"}
            << "";
    }

    // The update box is disabled after startUp, yet it is given a daily time, so only the interval
    // typed in the dialog can be what is stored; "1  hrs" is stored as 01:00.
    void aLockedWindowSavesATaskWithTheDialogsInterval() {
        QFETCH(QString, typed);
        QFETCH(QStringList, messages);
        QFETCH(QString, stored);
        GuiFixture f;
        f.window->startUp();
        QVERIFY(!f.c().cboUpdateRate->isEnabled());
        f.c().cboUpdateRate->setEditText("07:30");
        int result = -1;
        f.window->tasks().setDialogRunner([&](gui::TaskInput& d) {
            d.nameBox()->setText("nightly");
            d.intervalBox()->setEditText(typed);
            d.confirm();
            result = d.result();
            return result;
        });
        f.window->tasks().saveSelectionAsTask();
        QCOMPARE(f.messages.shown(), messages);
        // A task exists exactly when the dialog was accepted, so an empty stored value stands for
        // both no acceptance and no task.
        QCOMPARE(result == QDialog::Accepted, !stored.isEmpty());
        const auto saved = *otherStore(f).findTask("nightly");
        QCOMPARE(saved.has_value(), !stored.isEmpty());
        if (saved) {
            QCOMPARE(QString::fromStdString(saved->task_interval), stored);
        }
    }

    // Moving the rect by (100, 50) moves the point by (50, 25), half the offset, so the placement
    // is not the rect's centre plus a fixed shift. For a 698-wide rect at x 0, the point's x is
    // 349, half the width.
    void dialogPlacement() {
        QCOMPARE(gui::TaskInput::placement(QRect(0, 0, 698, 600)), QPoint(349, 433));
        QCOMPARE(gui::TaskInput::placement(QRect(100, 50, 698, 600)), QPoint(399, 458));
    }

    // The first removal is answered No and must leave the task. The second, answered Yes, deletes
    // it, and an empty store leaves no rows at all, not even an empty one.
    void removeAsksFirst() {
        GuiFixture f;
        f.window->startUp();
        addTask(f, "keep me", "a", "10.03.2026 09:00:00");
        f.window->tasks().refreshTaskGrid();
        // removeSelectedTask works on the current cell, so row 0, the only task, is selected
        // first.
        f.c().MSHFlexGrid1->setCurrentCell(0, 0);
        f.messages.queueAnswer(gui::MessageBoxes::No);
        f.window->tasks().removeSelectedTask();
        QCOMPARE(f.messages.shown(),
                 QStringList{"Warning|Do you really want to delete this task? keep me"});
        QCOMPARE(otherStore(f).listTasks()->size(), 1u);
        f.messages.queueAnswer(gui::MessageBoxes::Yes);
        f.window->tasks().removeSelectedTask();
        QCOMPARE(otherStore(f).listTasks()->size(), 0u);
        QCOMPARE(f.c().MSHFlexGrid1->rowCount(), 0);
    }

    // Dir1 is pointed at another folder with its own file, so the run must copy the task's stored
    // source, not what the window shows. hideWindow checks that the scheduler also runs while
    // hidden. Saved at 09:45 with 00:15, alpha is due on the 10:00 tick, records 10:00 as its last
    // run and 10:15 as its next, and the grid's status column reads OK.
    void dueTaskCopiesItsOwnFoldersAndIsRecorded() {
        GuiFixture f;
        f.tree.write("alpha/a.txt", "a");
        f.tree.write("shown/other.txt", "not this");
        f.window->startUp();
        f.c().Dir1->setPath(QString::fromStdString(f.tree.path("shown")));
        addTask(f, "alpha", "alpha", "10.03.2026 09:45:00");
        f.window->tasks().refreshTaskGrid();
        f.window->hideWindow(); // also while hidden
        // The run goes on in the background; QTRY_VERIFY spins the event loop until busy clears,
        // up to its default timeout.
        f.window->tick().tick();
        QTRY_VERIFY(!f.window->runs().busy());
        QCOMPARE(f.tree.read("out/alpha/a.txt"), std::string("a"));
        QVERIFY(!f.tree.exists("out/alpha/other.txt"));
        const auto t = **otherStore(f).findTask("alpha");
        QCOMPARE(t.task_success, TaskStatus::Ok);
        QCOMPARE(t.task_lastdate, at("10.03.2026 10:00:00"));
        QCOMPARE(t.task_nextdate, at("10.03.2026 10:15:00"));
        QCOMPARE(row(f.c().MSHFlexGrid1, 0).at(5), QString("OK"));
        QVERIFY(f.c().lblStatus->text().startsWith(
            "Last run @ 10.03.2026 10:00:00 -:- 1 Files Scaned"));
    }

    // A confined desktop may refuse to lower a background run's priority: the run copies all
    // the same, and the window says so once (status line and tray), not at every run.
    void aPriorityThatCannotBeLoweredIsToldOnce() {
        // refused is declared before f, so it is destroyed after the fixture and the window that
        // points at it.
        RefusedPriority refused;
        GuiFixture f;
        f.threadPriority = &refused;
        // make follows the assignment so the window it builds uses the refusing priority; the same
        // order is used with fileOps further down.
        f.make(false, QString());
        f.tree.write("alpha/a.txt", "a");
        f.window->startUp();
        addTask(f, "alpha", "alpha", "10.03.2026 09:45:00");
        f.window->tick().tick();
        QTRY_VERIFY(!f.window->runs().busy());
        QCOMPARE(f.tree.read("out/alpha/a.txt"), std::string("a"));
        const QString told = "Background runs keep the normal priority: cannot set the I/O "
                             "priority of thread ";
        QVERIFY2(f.window->tray().lastNotice().contains(told),
                 qPrintable(f.window->tray().lastNotice()));
        QVERIFY2(f.c().lblStatus->text().contains(told), qPrintable(f.c().lblStatus->text()));
        // The second run, at 10:15 when alpha is due again, must copy and record its date yet add
        // no tray notice.
        const int notices = f.window->tray().noticeCount();
        f.clock.set(at("10.03.2026 10:15:00"));
        f.window->tick().tick();
        QTRY_VERIFY(!f.window->runs().busy());
        QCOMPARE((**otherStore(f).findTask("alpha")).task_lastdate, at("10.03.2026 10:15:00"));
        QCOMPARE(f.window->tray().noticeCount(), notices);
    }

    // A drive seen away (by serve, say) and plugged in while the window was closed: the window
    // runs its task soon after it starts, as a drive run.
    void aDriveThatCameBackWhileClosedRunsItsTaskAtStart() {
        GuiFixture f;
        f.tree.write("alpha/a.txt", "a");
        TaskRecord r;
        r.task_name = "stick";
        r.task_source = f.tree.path("alpha");
        r.task_destination = f.tree.path("out/stick");
        // Interval 02:00 from 09:45 puts the next run at 11:45, so at the 10:00 start the task is
        // not due; a run with trigger kDrive can only come from the drive being back.
        r.task_interval = "02:00";
        r.task_volume = "usb-stick";
        r.task_ondrive = true;
        // The task file is written before the window starts up, so its db folder is made first.
        f.tree.mkdir("db");
        {
            auto store = otherStore(f);
            QVERIFY(store.addTask(r, at("10.03.2026 09:45:00")).has_value());
            QVERIFY(*store.markDriveAbsent("stick"));
        }
        // The mounted volume now reports the task's volume id, so the drive counts as present
        // again.
        f.volumeIdentity.uuid = "usb-stick";
        f.window->startUp();
        f.window->tick().tick();
        QTRY_VERIFY(!f.window->runs().busy());
        QCOMPARE(f.tree.read("out/stick/a.txt"), std::string("a"));
        const auto runs = *otherStore(f).history("stick", 10);
        QCOMPARE(static_cast<int>(runs.size()), 1);
        QCOMPARE(runs[0].trigger, std::string(TaskRunEntry::kDrive));
        // The run clears the absent mark set above.
        QVERIFY(!(**otherStore(f).findTask("stick")).task_driveabsent);
    }

    // The source folder nowhere is never made, so the run fails, and the tray notice names both
    // the task and the missing path.
    void failedTaskIsRecordedAndNoticed() {
        GuiFixture f;
        f.window->startUp();
        addTask(f, "lost", "nowhere", "10.03.2026 09:45:00");
        f.window->tick().tick();
        QTRY_VERIFY(!f.window->runs().busy());
        QCOMPARE((**otherStore(f).findTask("lost")).task_success, TaskStatus::Failed);
        QVERIFY(f.window->tray().lastNotice().contains("Task 'lost' failed"));
        QVERIFY(
            f.window->tray().lastNotice().contains(QString::fromStdString(f.tree.path("nowhere"))));
    }

    // An unplugged drive: nothing is written, the tray tells once, and the task runs as soon as
    // the drive is mounted again.
    void absentDriveIsToldOnceAndTheTaskRunsWhenItIsBack() {
        GuiFixture f;
        f.tree.write("alpha/a.txt", "a");
        f.window->startUp();
        TaskRecord r;
        r.task_name = "stick";
        r.task_source = f.tree.path("alpha");
        r.task_destination = f.tree.path("out/stick");
        r.task_interval = "00:15";
        r.task_volume = "usb-stick";
        QVERIFY(otherStore(f).addTask(r, at("10.03.2026 09:45:00")).has_value());
        // The mounted volume reports another id, so the task's drive counts as unplugged.
        f.volumeIdentity.uuid = "root-disk";
        const int before = f.window->tray().noticeCount();
        // Both the 10:00 and 10:15 ticks find the task due and end Failed, yet the tray count
        // rises by one only, and since nothing is written the out folder is never made.
        for (const char* now : {"10.03.2026 10:00:00", "10.03.2026 10:15:00"}) {
            f.clock.set(at(now));
            f.window->tick().tick();
            QTRY_VERIFY(!f.window->runs().busy());
        }
        QCOMPARE((**otherStore(f).findTask("stick")).task_success, TaskStatus::Failed);
        QCOMPARE(f.window->tray().noticeCount(), before + 1);
        QVERIFY(f.window->tray().lastNotice().contains("destination drive is not connected"));
        QVERIFY(!f.tree.exists("out"));

        // drivesChanged, not a tick, starts the run once the id matches again, at 10:20, between
        // due times.
        f.clock.set(at("10.03.2026 10:20:00"));
        f.volumeIdentity.uuid = "usb-stick";
        f.window->tasks().drivesChanged();
        QTRY_VERIFY(f.tree.exists("out/stick/a.txt"));
        QTRY_VERIFY(!f.window->runs().busy());
        QCOMPARE((**otherStore(f).findTask("stick")).task_success, TaskStatus::Ok);
    }

    // Both tasks were saved at 09:45, so both fall due on the same 10:00 tick, and each must run
    // and end Ok.
    void twoTasksDueInOneSecondBothRun() {
        GuiFixture f;
        f.tree.write("a/1.txt", "1");
        f.tree.write("b/2.txt", "2");
        f.window->startUp();
        addTask(f, "first", "a", "10.03.2026 09:45:00");
        addTask(f, "second", "b", "10.03.2026 09:45:00");
        f.window->tick().tick();
        QTRY_VERIFY(!f.window->runs().busy());
        QVERIFY(f.tree.exists("out/first/1.txt") && f.tree.exists("out/second/2.txt"));
        for (const char* name : {"first", "second"}) {
            QCOMPARE((**otherStore(f).findTask(name)).task_success, TaskStatus::Ok);
        }
    }

    // The window is expected still busy with long after the first tick. later, saved at 09:45:01,
    // falls due at 10:00:01 while long runs. txtTimer2 must show that time, and later must run
    // once long ends, with 10:00:01 as its last date.
    void taskDueDuringALongRunRunsAfterIt() {
        GuiFixture f;
        SlowOps slow(400);
        f.fileOps = &slow;
        f.make(false, QString());
        f.tree.write("a/1.txt", "1");
        f.tree.write("b/2.txt", "2");
        f.window->startUp();
        addTask(f, "long", "a", "10.03.2026 09:45:00");
        addTask(f, "later", "b", "10.03.2026 09:45:01");
        f.window->tick().tick();
        QVERIFY(f.window->runs().busy());
        f.clock.advance(1); // "later" falls due while "long" copies
        f.window->tick().tick();
        QCOMPARE(f.c().txtTimer2->text(), QString("10.03.2026 10:00:01"));
        // The 5000 ms timeout leaves room for the slow copy of long to finish before later's file
        // appears.
        QTRY_VERIFY_WITH_TIMEOUT(f.tree.exists("out/later/2.txt"), 5000);
        QTRY_VERIFY(!f.window->runs().busy());
        QCOMPARE((**otherStore(f).findTask("later")).task_success, TaskStatus::Ok);
        QCOMPARE((**otherStore(f).findTask("later")).task_lastdate, at("10.03.2026 10:00:01"));
    }

    // The due record is read first, then claimDue moves its next date to 10:15:07 as another
    // process would. Queueing the now stale record must copy nothing and leave the status line as
    // set, and column 4 of the grid must show the claimed next time.
    void aTaskClaimedElsewhereIsNotRunAgain() {
        GuiFixture f;
        f.tree.write("a/1.txt", "1");
        f.window->startUp();
        addTask(f, "shared", "a", "10.03.2026 09:45:00");
        f.window->tasks().refreshTaskGrid();
        auto store = otherStore(f);
        // front() is the only task, due at 10:00 from its 09:45 save.
        const TaskRecord seen = store.dueTasks(f.clock.instant())->front();
        // tavelin-cli serve takes it first.
        QVERIFY(*store.claimDue("shared", *seen.task_nextdate, at("10.03.2026 10:15:07")));
        f.c().lblStatus->setText("before");
        f.window->runs().queueTask(seen);
        QTRY_VERIFY(!f.window->runs().busy());
        QVERIFY(!f.tree.exists("out/shared/1.txt"));
        QCOMPARE(f.c().lblStatus->text(), QString("before"));
        QCOMPARE(row(f.c().MSHFlexGrid1, 0).at(4), QString("10.03.2026 10:15:07"));
    }

    // Saved at 13:00 with a 05:00 interval, outside is next due at 18:00, so no tick runs it and
    // only the hourly refresh can put it in the grid. The test spins no event loop between steps.
    // The tick at 13:59:58 leaves 0 rows; the one at 14:00 sets lastHour to 14 and shows two rows.
    // After the delete, the tick 30 seconds later still shows two, because the hour is unchanged.
    void hourlyRefreshOncePerHour() {
        GuiFixture f;
        f.clock.set(at("10.03.2026 13:59:58"));
        f.window->startUp();
        // Changed behind the window's back, due much later: only a refresh shows it.
        addTask(f, "outside", "a", "10.03.2026 13:00:00", "05:00");
        f.window->tick().tick();
        QCOMPARE(f.c().MSHFlexGrid1->rowCount(), 0);
        f.clock.set(at("10.03.2026 14:00:00"));
        f.window->tick().tick();
        QCOMPARE(f.window->state().lastHour, QString("14"));
        QCOMPARE(f.c().MSHFlexGrid1->rowCount(), 2);
        auto store = otherStore(f);
        QVERIFY(store.deleteTask("outside").has_value());
        f.clock.advance(30);
        f.window->tick().tick();
        QCOMPARE(f.c().MSHFlexGrid1->rowCount(), 2); // not again within the hour
    }

    // tavelin-cli adds and removes tasks while the window is open: the grid follows.
    void gridFollowsChangesMadeElsewhere() {
        GuiFixture f;
        f.window->startUp();
        auto* g = f.c().MSHFlexGrid1;
        QCOMPARE(row(g, 0).at(0), QString());
        addTask(f, "ten", "a", "10.03.2026 09:00:00", "01:00");
        // QTRY_COMPARE_WITH_TIMEOUT spins the event loop for up to a second, and the grid must
        // follow the store within that time with no refresh call.
        QTRY_COMPARE_WITH_TIMEOUT(row(g, 0).at(0), QString("ten"), 1000);
        QVERIFY(otherStore(f).deleteTask("ten").value_or(false));
        QTRY_COMPARE_WITH_TIMEOUT(row(g, 0).at(0), QString(), 1000);
    }

    // later is next due at 10:59 and paused at 09:55, but a paused task is left out, so the
    // tooltip names alpha at 10:00. After alpha's run, the tooltip shows its result and its next
    // time, 10:15.
    void trayTellsTheLastRunAndTheNextTask() {
        GuiFixture f;
        f.tree.write("alpha/a.txt", "a");
        f.window->startUp();
        QCOMPARE(f.window->tray().toolTip(),
                 QString("Brenvik - Tavelin\nLast run: none yet\nNext: no task scheduled"));
        addTask(f, "later", "alpha", "10.03.2026 09:59:00", "01:00");
        addTask(f, "alpha", "alpha", "10.03.2026 09:45:00");
        addTask(f, "paused", "alpha", "10.03.2026 09:40:00");
        QVERIFY(otherStore(f).setPaused("paused", true, f.clock.instant()).has_value());
        f.window->tasks().refreshTaskGrid();
        QCOMPARE(f.window->tray().toolTip(), QString("Brenvik - Tavelin\nLast run: none yet\n"
                                                     "Next: alpha at 10.03.2026 10:00:00"));
        f.window->tick().tick();
        QTRY_VERIFY(!f.window->runs().busy());
        // QTRY_COMPARE, because the tooltip changes only after the background run is recorded.
        QTRY_COMPARE(f.window->tray().toolTip(),
                     QString("Brenvik - Tavelin\nLast run: alpha, 10.03.2026 10:00:00, OK\n"
                             "Next: alpha at 10.03.2026 10:15:00"));
    }

    // alpha is not due until 10:59, yet the tray's Run due tasks now copies it and records the run
    // with trigger kManual, while the paused task is still skipped.
    void runDueTasksNowFromTheTray() {
        GuiFixture f(true);
        f.tree.write("alpha/a.txt", "a");
        f.window->startUp();
        addTask(f, "alpha", "alpha", "10.03.2026 09:59:00", "01:00"); // due at 10:59
        addTask(f, "paused", "alpha", "10.03.2026 09:59:00", "01:00");
        QVERIFY(otherStore(f).setPaused("paused", true, f.clock.instant()).has_value());
        QStringList entries;
        QAction* runDue = nullptr;
        // Separators are left out of the listed texts, and the run entry is found by its object
        // name rather than its text.
        for (QAction* a : f.window->tray().menu()->actions()) {
            if (!a->isSeparator()) {
                entries << a->text();
            }
            if (a->objectName() == "MnuRunDue") {
                runDue = a;
            }
        }
        QCOMPARE(entries,
                 (QStringList{"Show", "Run due tasks now", "History of this window", "Exit"}));
        QVERIFY(runDue != nullptr);
        runDue->trigger();
        QTRY_VERIFY(f.tree.exists("out/alpha/a.txt"));
        QTRY_VERIFY(!f.window->runs().busy());
        const auto runs = otherStore(f).history("alpha", 10);
        QVERIFY(runs.has_value());
        QCOMPARE(runs->size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(runs->front().trigger),
                 QString::fromStdString(TaskRunEntry::kManual));
        QVERIFY(!f.tree.exists("out/paused/a.txt")); // a paused task waits for Resume
    }

    // The About box is built on its own with the window as parent; only its version label and its
    // fixed 301 by 301 size are checked.
    void aboutWindow() {
        GuiFixture f;
        gui::FrmAbout about(f.window.get(), "https://example.org", "support@example.org",
                            f.messages);
        QCOMPARE(about.versionLabel()->text(), QString("Version:  1.7"));
        QCOMPARE(about.size(), QSize(301, 301));
    }
};

// QTEST_MAIN provides the test program's main, and the moc include supplies the meta-object code
// for the Q_OBJECT class declared in this .cpp.
QTEST_MAIN(TaskWindowTest)
#include "TaskWindowTest.moc"
