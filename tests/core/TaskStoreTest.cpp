/*
 * Exercises TaskStore on tasks.db in a temporary tree. It covers adding, editing, renaming and
 * deleting tasks, refused intervals and exclusions, order by next run, due selection, claims from
 * two handles, start-up rescheduling, upgrade of an old file, and refusal of newer or corrupt
 * files. Most tests go through the store's own calls. Where a state cannot be reached that way,
 * the sql helper writes straight into the same file over a separate sqlite3 connection, before or
 * between opens. Times are Instants built by at from 'dd.mm.yyyy hh:mm:ss' text, and the file
 * holds them as epoch seconds.
 */
#include "core/tasks/TaskStore.h"

#include "core/tasks/TaskColumns.h"
#include "core/util/ProcessIdentity.h"
#include "tests/core/FakeClock.h"
#include "tests/core/TempTree.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

namespace tavelin {
namespace {

using test::at;
using test::FakeClock;
using test::TempTree;

class TaskStoreTest : public ::testing::Test {
  protected:
    // Every call opens a new handle on the same file, so two calls give two handles, and a later
    // call sees whatever the sql helper wrote.
    TaskStore open() {
        auto s = TaskStore::open(tree.path("tasks.db"));
        EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().message);
        return std::move(*s);
    }
    // The destination wraps the name in single quotes, so a name with quotes or SQL in it passes
    // through a second text column too.
    static TaskRecord draft(const std::string& name, const std::string& interval = "00:15") {
        TaskRecord r;
        r.task_name = name;
        r.task_source = "/home/bob/" + name;
        r.task_destination = "/media/usb/'" + name + "'";
        r.task_subfolders = true;
        r.task_interval = interval;
        r.task_filetypes = "*.odt;*.pdf";
        return r;
    }
    // A local time as the file stores it: seconds since the epoch.
    static std::string seconds(const char* display) { return std::to_string(at(display).seconds); }
    // Uses a connection of its own, closed after each statement, so the write is in the file
    // before the store reads it. The error text is shown on failure and freed either way.
    void sql(const std::string& statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(tree.path("tasks.db").c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &err), SQLITE_OK)
            << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
    }

    TempTree tree;
};

// Editing saves every field; a rename takes the history along in one transaction, and a name
// that is another task's is refused with nothing changed. The last run and status stay; only a
// new interval moves the next run (one interval after the edit).
TEST_F(TaskStoreTest, AnEditSavesEveryFieldAndARenameTakesTheHistoryAlong) {
    auto store = open();
    const Instant saved = at("10.03.2026 09:00:00");
    ASSERT_TRUE(store.addTask(draft("docs"), saved));
    ASSERT_TRUE(store.addTask(draft("photos"), saved));
    TaskRunEntry run;
    run.trigger = TaskRunEntry::kManual;
    run.started = at("10.03.2026 09:05:00");
    run.ended = run.started;
    run.status = TaskStatus::Failed;
    run.errors = {{"/home/bob/docs/a.odt", "Permission denied"}};
    // A failed manual run with one error, recorded so that docs has a history and a Failed status
    // before the edit.
    ASSERT_TRUE(
        store.recordTaskRun("docs", TaskStatus::Failed, run.started, run.started, {}, &run));
    const TaskRecord before = **store.findTask("docs");

    TaskRecord edited = before;
    edited.task_name = "papers";
    edited.task_source = "/home/bob/papers";
    edited.task_destination = "/media/usb/papers";
    edited.task_subfolders = false;
    edited.task_filetypes = "*.tex";
    edited.task_catchup = false;
    edited.task_onchange = true;
    edited.task_settle = 30;
    edited.task_keepversions = true;
    edited.task_versionsdays = 7;
    edited.task_exclude = "*.aux;build/";
    const Instant now = at("10.03.2026 10:00:00");
    auto clash = edited;
    clash.task_name = "photos";
    // Renaming to photos, which already exists, must fail and leave docs exactly as it was.
    const auto refused = store.updateTask("docs", clash, now);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Task name already exist!");
    EXPECT_EQ(**store.findTask("docs"), before);
    // Editing an unknown name gives NotFound rather than inserting a new task.
    EXPECT_EQ(store.updateTask("nobody", edited, now).error().kind, Error::Kind::NotFound);

    auto updated = store.updateTask("docs", edited, now);
    ASSERT_TRUE(updated) << updated.error().message;
    EXPECT_EQ(*updated, edited);
    // edited still carries before's next run, so this equality shows the next run did not move.
    EXPECT_EQ(**store.findTask("papers"), edited); // same interval: same next run
    EXPECT_EQ(*store.findTask("docs"), std::nullopt);
    const auto runs = *store.history("papers", 10);
    ASSERT_EQ(runs.size(), 1u);
    // The history row now carries the new name and still holds its error list.
    EXPECT_EQ(runs[0].task_name, "papers");
    EXPECT_EQ(runs[0].errors.size(), 1u);
    EXPECT_EQ((**store.findTask("photos")).task_source, "/home/bob/photos");

    // A new interval counts from the edit: 10:00:00 plus two hours is 12:00:00. The last run and
    // the status stay as they were.
    edited.task_interval = "02:00";
    ASSERT_TRUE(store.updateTask("papers", edited, now));
    const auto moved = **store.findTask("papers");
    EXPECT_EQ(moved.task_nextdate, at("10.03.2026 12:00:00"));
    EXPECT_EQ(moved.task_lastdate, before.task_lastdate);
    EXPECT_EQ(moved.task_success, TaskStatus::Failed);
    // Text that is no interval is refused with BadInterval.
    edited.task_interval = "later";
    EXPECT_EQ(store.updateTask("papers", edited, now).error().kind, Error::Kind::BadInterval);
}

// Every column of the task table is saved and read back as its own field: each field of the
// two drafts below differs from a new record's and from the other draft's, so a column bound
// or read in another's place, or left out, shows.
TEST_F(TaskStoreTest, EveryColumnIsSavedAndReadBackOnAddAndOnEdit) {
    TaskRecord first;
    first.task_name = "docs";
    first.task_source = "/home/bob/docs";
    first.task_destination = "/media/usb/docs";
    first.task_subfolders = true;
    first.task_interval = "00:15";
    first.task_filetypes = "*.odt";
    first.task_uncpath = true;
    first.task_catchup = false;
    first.task_volume = "0f3c-uuid";
    first.task_onchange = true;
    first.task_settle = 30;
    first.task_keepversions = true;
    first.task_versionsdays = 7;
    first.task_ondrive = true;
    first.task_limit_rate = 5 << 20;
    first.task_credentials = "/home/bob/.login";
    first.task_exclude = "*.tmp";
    TaskRecord second = first;
    second.task_name = "papers";
    second.task_source = "/home/bob/papers";
    second.task_destination = "/media/usb/papers";
    second.task_subfolders = false;
    second.task_interval = "02:00";
    second.task_filetypes = "*.tex";
    second.task_uncpath = false;
    second.task_catchup = true;
    second.task_volume = "77aa-uuid";
    second.task_onchange = false;
    second.task_settle = 60;
    second.task_keepversions = false;
    second.task_versionsdays = 3;
    second.task_ondrive = false;
    second.task_limit_rate = 1 << 20;
    second.task_credentials = "/home/bob/.other";
    second.task_exclude = "build/";
    // The store's own: when it runs, how it went, pause and drive mark.
    const std::set<std::string_view> kept = {"task_lastdate", "task_nextdate", "task_success",
                                             "task_paused", "task_driveabsent"};
    const TaskRecord none;
    // Each column names its field through a variant of member pointers. visit compares that field
    // in first against a new record and against second, so a field left equal to either fails
    // here, before anything is saved.
    for (const auto& c : TaskColumns::kAll) {
        if (kept.count(c.name) != 0) {
            continue;
        }
        const bool differ = std::visit(
            [&](auto field) {
                // For example, task_settle is 30 in first and 60 in second, and a new record's
                // value must also differ from 30.
                return first.*field != none.*field && first.*field != second.*field;
            },
            c.field);
        EXPECT_TRUE(differ) << c.name << " is not set apart in this test";
    }

    auto store = open();
    const Instant now = at("10.03.2026 09:00:00");
    // An added task's last run is the add time and its next run one interval later: 09:00:00 plus
    // 15 minutes is 09:15:00.
    auto added = store.addTask(first, now);
    ASSERT_TRUE(added) << added.error().message;
    TaskRecord expected = first;
    expected.task_lastdate = now;
    expected.task_nextdate = at("10.03.2026 09:15:00");
    EXPECT_EQ(**store.findTask("docs"), expected);

    // The edit renames docs to papers and changes every field. The last run stays at the add time,
    // and the new 02:00 interval from now gives 11:00:00.
    ASSERT_TRUE(store.updateTask("docs", second, now));
    expected = second;
    expected.task_lastdate = now;
    expected.task_nextdate = at("10.03.2026 11:00:00");
    EXPECT_EQ(**store.findTask("papers"), expected);
}

// What a task leaves out is kept as typed; a pattern that can never name an entry is refused
// before anything is written, on add and on edit.
TEST_F(TaskStoreTest, ExclusionsAreKeptAsTypedAndAnInvalidOneIsNeverSaved) {
    auto store = open();
    const Instant now = at("10.03.2026 09:00:00");
    auto home = draft("home");
    // Surrounding spaces and characters such as ~ and $ are kept exactly as typed, with no
    // trimming.
    home.task_exclude = " *.tmp;~$*;node_modules/ ";
    ASSERT_TRUE(store.addTask(home, now));
    EXPECT_EQ((**store.findTask("home")).task_exclude, " *.tmp;~$*;node_modules/ ");

    auto bad = draft("bad");
    // Refused on add, and nothing is saved under the name bad.
    bad.task_exclude = "photos//raw";
    const auto refused = store.addTask(bad, now);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("invalid exclusion pattern"), std::string::npos);
    EXPECT_EQ(*store.findTask("bad"), std::nullopt);
    // On edit, a pattern climbing out with .. is refused and the stored exclusions stay as they
    // were.
    home.task_exclude = "../up";
    EXPECT_FALSE(store.updateTask("home", home, now));
    EXPECT_EQ((**store.findTask("home")).task_exclude, " *.tmp;~$*;node_modules/ ");
}

TEST_F(TaskStoreTest, AwkwardNamesAreStoredAndFoundExactly) {
    auto store = open();
    // Quotes, SQL text, UTF-8, a 1000-character name, and two names that differ only by a trailing
    // space must all stay separate and exact.
    const std::vector<std::string> names{"Bob's docs",
                                         "100% \"sure\"; DROP TABLE tasks;--",
                                         "\xC3\x9Cnic\xC3\xB8"
                                         "de \xE6\x97\xA5",
                                         std::string(1000, 'n'),
                                         "trailing ",
                                         "trailing"};
    const auto now = at("08.12.2025 21:52:07");
    for (const auto& n : names) {
        auto saved = store.addTask(draft(n), now);
        ASSERT_TRUE(saved.has_value()) << saved.error().message;
    }
    for (const auto& n : names) {
        const auto found = store.findTask(n);
        ASSERT_TRUE(found.has_value() && found->has_value()) << n;
        EXPECT_EQ((*found)->task_name, n);
        EXPECT_EQ((*found)->task_destination, "/media/usb/'" + n + "'");
        EXPECT_EQ((*found)->task_lastdate, now);
        // Added at 21:52:07 with a 15-minute interval, each task is next due at 22:07:07.
        EXPECT_EQ((*found)->task_nextdate, at("08.12.2025 22:07:07"));
        EXPECT_EQ((*found)->task_success, TaskStatus::NotRun);
        EXPECT_EQ((*found)->task_filetypes, "*.odt;*.pdf");
    }
    // A taken name is refused even with another interval, and the stored interval stays 00:15.
    const auto taken = store.addTask(draft("Bob's docs", "01:00"), now);
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error().message, "Task name already exist!");
    EXPECT_EQ(taken.error().kind, Error::Kind::NameTaken);
    EXPECT_EQ((*store.findTask("Bob's docs"))->task_interval, "00:15");

    EXPECT_EQ(store.deleteTask("trailing"), true);
    EXPECT_EQ(store.deleteTask("trailing"), false);
    // Deleting '%' deletes nothing, so a name is not treated as a pattern.
    EXPECT_EQ(store.deleteTask("%"), false);
    EXPECT_EQ(store.listTasks()->size(), names.size() - 1);
    // Deleting 'trailing' left 'trailing ' in place.
    EXPECT_TRUE((*store.findTask("trailing "))->task_name == "trailing ");
}

TEST_F(TaskStoreTest, RefusedIntervalSavesNothing) {
    auto store = open();
    // Empty text, zero, hour 24, minute 61 and a one-digit hour each get the same message, and
    // none is saved.
    for (const char* bad : {"", "00:00", "24:00", "07:61", "7:30"}) {
        const auto r = store.addTask(draft("t", bad), at("01.01.2026 10:00:00"));
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().message, "Please enter or select the update interval!");
    }
    EXPECT_TRUE(store.listTasks()->empty());
}

TEST_F(TaskStoreTest, ListIsInOrderOfNextRunWithMidnightKept) {
    auto store = open();
    ASSERT_TRUE(store.addTask(draft("ten", "01:00"), at("01.01.2026 09:00:00")));
    ASSERT_TRUE(store.addTask(draft("nine", "00:30"), at("01.01.2026 08:30:00")));
    // 23:00:00 plus one hour crosses into 01.01.2026 00:00:00, which sorts first.
    ASSERT_TRUE(store.addTask(draft("midnight", "01:00"), at("31.12.2025 23:00:00")));
    ASSERT_TRUE(store.addTask(draft("eleven", "02:00"), at("01.01.2026 09:00:00")));
    // The next runs are midnight 00:00, nine 09:00, ten 10:00 and eleven 11:00, so the list
    // follows that time, not the order of adding.
    const auto list = *store.listTasks();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].task_name, "midnight");
    EXPECT_EQ(list[0].task_nextdate->display(), "01.01.2026 00:00:00");
    EXPECT_EQ(list[1].task_name, "nine");
    EXPECT_EQ(list[2].task_name, "ten");
    EXPECT_EQ(list[3].task_name, "eleven");
}

TEST_F(TaskStoreTest, RecordAndRescheduleMoveTheTimes) {
    auto store = open();
    ASSERT_TRUE(store.addTask(draft("t"), at("10.03.2026 09:45:00")));
    // Due 10:00:00, the copy ended 10:02:30.
    ASSERT_EQ(store.recordTaskRun("t", TaskStatus::Ok, at("10.03.2026 10:02:30")), true);
    auto t = **store.findTask("t");
    // The last run becomes the due time, 10:00:00, and the next run counts from the end: 10:02:30
    // plus 15 minutes is 10:17:30.
    EXPECT_EQ(t.task_lastdate, at("10.03.2026 10:00:00"));
    EXPECT_EQ(t.task_nextdate, at("10.03.2026 10:17:30"));
    EXPECT_EQ(t.task_success, TaskStatus::Ok);

    ASSERT_TRUE(store.recordTaskRun("t", TaskStatus::Failed, at("10.03.2026 10:20:00")));
    t = **store.findTask("t");
    // The previous next run, 10:17:30, becomes the last run, and 10:20:00 plus 15 minutes gives
    // 10:35:00; a failed run moves the times the same way.
    EXPECT_EQ(t.task_lastdate, at("10.03.2026 10:17:30"));
    EXPECT_EQ(t.task_nextdate, at("10.03.2026 10:35:00"));
    EXPECT_EQ(t.task_success, TaskStatus::Failed);
    // An unknown task gives false rather than an error.
    EXPECT_EQ(store.recordTaskRun("gone", TaskStatus::Ok, at("10.03.2026 12:00:00")), false);
}

// One start-up case: whether the task catches up, its stored next run, the next run expected after
// rescheduling at 11:00:05, and whether it is due then.
struct RescheduleCase {
    const char* name;
    bool catchUp;
    const char* nextBefore;
    const char* nextAfter; // the start is at 10.03.2026 11:00:05
    bool dueAtStart;
};

void PrintTo(const RescheduleCase& c, std::ostream* os) {
    *os << c.name;
}

class RescheduleTest : public TaskStoreTest,
                       public ::testing::WithParamInterface<RescheduleCase> {};

// Nothing ran at start-up, so no task's last run changes; a task that catches up keeps its
// next run (a missed one makes it due now), any other moves one interval past the start.
TEST_P(RescheduleTest, AtStartUpOnlyTheNextRunMoves) {
    const auto& c = GetParam();
    auto store = open();
    auto d = draft("t", "00:15");
    d.task_catchup = c.catchUp ? 1 : 0;
    ASSERT_TRUE(store.addTask(d, at("10.03.2026 07:00:00")));
    // Times are written through sql so the last and next runs can sit hours behind the clock.
    sql("UPDATE tasks SET task_lastdate = " + seconds("10.03.2026 07:30:00") +
        ", task_nextdate = " + seconds(c.nextBefore));
    FakeClock clock(at("10.03.2026 11:00:05"));
    ASSERT_TRUE(store.rescheduleTasks(clock));
    const auto t = **store.findTask("t");
    EXPECT_EQ(t.task_lastdate, at("10.03.2026 07:30:00"));
    // Without catch-up the next run is 11:00:05 plus 15 minutes, 11:15:05, whether it was missed
    // or not yet due.
    EXPECT_EQ(t.task_nextdate, at(c.nextAfter));
    EXPECT_EQ(store.dueTasks(clock.instant())->size(), c.dueAtStart ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RescheduleTest,
    ::testing::Values(RescheduleCase{"missedCatchesUp", true, "10.03.2026 07:45:00",
                                     "10.03.2026 07:45:00", true},
                      RescheduleCase{"notYetDueKeepsItsTime", true, "10.03.2026 11:10:00",
                                     "10.03.2026 11:10:00", false},
                      RescheduleCase{"missedWithoutCatchUpMoves", false, "10.03.2026 07:45:00",
                                     "10.03.2026 11:15:05", false},
                      RescheduleCase{"notYetDueWithoutCatchUpMoves", false, "10.03.2026 11:10:00",
                                     "10.03.2026 11:15:05", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(TaskStoreTest, StoredRowWithAnUnusableIntervalKeepsItsTimesAndIsNeverDue) {
    // The first open creates the tables so the INSERT below has a table to write into; the second
    // open reads the rows back.
    open();
    // An empty interval and 25:00, both of which addTask refuses, get in only this way.
    sql("INSERT INTO tasks (task_name, task_interval, task_lastdate, task_nextdate) VALUES "
        "('old', '', " +
        seconds("01.01.2026 08:00:00") + ", " + seconds("01.01.2026 09:00:00") +
        "), ('odd', '25:00', " + seconds("01.01.2026 08:00:00") + ", " +
        seconds("01.01.2026 09:00:00") + ")");
    auto store = open();
    FakeClock clock(at("01.01.2026 10:00:00"));
    ASSERT_TRUE(store.rescheduleTasks(clock));
    // Both next runs, at 09:00:00, are before the clock, yet neither task is due.
    EXPECT_TRUE(store.dueTasks(clock.instant())->empty());
    for (const char* name : {"old", "odd"}) {
        const auto t = **store.findTask(name);
        EXPECT_EQ(t.task_nextdate, at("01.01.2026 09:00:00")) << name;
        EXPECT_EQ(t.task_lastdate, at("01.01.2026 08:00:00")) << name;
    }
}

TEST_F(TaskStoreTest, DueMeansAtOrBeforeNow) {
    auto store = open();
    ASSERT_TRUE(store.addTask(draft("a"), at("01.01.2026 10:00:00")));
    ASSERT_TRUE(store.addTask(draft("b"), at("01.01.2026 10:00:00")));
    ASSERT_TRUE(store.addTask(draft("later", "01:00"), at("01.01.2026 10:00:00")));
    EXPECT_TRUE(store.dueTasks(at("01.01.2026 10:14:59"))->empty());
    // The two 15-minute tasks are due from exactly 10:15:00. 'later' is not due until 11:00:00, so
    // 10:40:00 still gives two.
    EXPECT_EQ(store.dueTasks(at("01.01.2026 10:15:00"))->size(), 2u);
    EXPECT_EQ(store.dueTasks(at("01.01.2026 10:40:00"))->size(), 2u);
}

TEST_F(TaskStoreTest, TwoHandlesClaimingOneDueRunExactlyOneWins) {
    auto first = open();
    auto second = open();
    ASSERT_TRUE(first.addTask(draft("t"), at("01.01.2026 10:00:00")));
    // The due time as the second handle sees it; both handles then claim that same due run.
    const auto due = *(*second.dueTasks(at("01.01.2026 10:15:00"))).front().task_nextdate;
    const auto a = first.claimDue("t", due, at("01.01.2026 10:30:00"));
    const auto b = second.claimDue("t", due, at("01.01.2026 10:30:01"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // The stored next run is first's 10:30:00, so the first claim is the one that won.
    EXPECT_EQ((*second.findTask("t"))->task_nextdate, at("01.01.2026 10:30:00"));
}

TEST_F(TaskStoreTest, FileWithTheEightOriginalColumnsIsUpgradedWithoutLosingARow) {
    // A file with only these eight columns, dates stored as 'dd.mm.yyyy hh:mm:ss' text and
    // statuses as text: '-', 'OK' and a hand-edited 'done'.
    sql("CREATE TABLE tasks (task_name TEXT, task_source TEXT, task_destination TEXT, "
        "task_subfolders INTEGER, task_interval TEXT, task_lastdate TEXT, task_nextdate TEXT, "
        "task_success TEXT);"
        "INSERT INTO tasks VALUES ('Backup','/data','/save',1,'00:15','08.12.2025 21:52:07',"
        "'08.12.2025 22:07:07','-');"
        "INSERT INTO tasks VALUES ('Night','/a','/b',0,'02:00','07.12.2025 23:00:00',"
        "'08.12.2025 01:00:00','OK');"
        // A status this program never writes (edited by hand) does not stop the file opening.
        "INSERT INTO tasks VALUES ('Edited','/c','/d',0,'02:00','07.12.2025 23:00:00',"
        "'09.12.2025 01:00:00','done');");
    auto store = open();
    const auto list = *store.listTasks();
    ASSERT_EQ(list.size(), 3u);
    // Parsed times order the rows: Night 08.12 01:00:00, Backup 08.12 22:07:07, Edited 09.12
    // 01:00:00.
    EXPECT_EQ(list[0].task_name, "Night"); // sorted by time now, not by text
    EXPECT_EQ(list[0].task_nextdate, at("08.12.2025 01:00:00"));
    // 'OK' becomes Ok, while both '-' and the unknown 'done' become NotRun.
    EXPECT_EQ(list[0].task_success, TaskStatus::Ok);
    EXPECT_EQ(list[2].task_name, "Edited");
    EXPECT_EQ(list[2].task_success, TaskStatus::NotRun);
    EXPECT_EQ(list[1].task_name, "Backup");
    EXPECT_EQ(list[1].task_lastdate, at("08.12.2025 21:52:07"));
    // Columns the file lacked get defaults: every file type and no UNC path.
    EXPECT_EQ(list[1].task_filetypes, "*.*");
    EXPECT_FALSE(list[1].task_uncpath);
    EXPECT_TRUE(list[1].task_subfolders);
    EXPECT_EQ(list[1].task_success, TaskStatus::NotRun);
    // Existing tasks never caught up and have no known volume yet.
    EXPECT_FALSE(list[1].task_catchup);
    EXPECT_EQ(list[1].task_volume, "");
    // Upgraded once: opening again changes nothing.
    EXPECT_EQ(*open().listTasks(), list);
}

TEST_F(TaskStoreTest, CorruptFileGivesAnErrorAndIsLeftByteForByte) {
    std::string junk = "This is not a database, it is a letter to my aunt.\n";
    // 200 bytes follow the text, so the file matches no database format.
    for (int i = 0; i < 200; ++i) {
        junk += static_cast<char>(i * 37);
    }
    tree.write("tasks.db", junk);
    const auto store = TaskStore::open(tree.path("tasks.db"));
    ASSERT_FALSE(store.has_value());
    EXPECT_NE(store.error().message.find(tree.path("tasks.db")), std::string::npos)
        << store.error().message;
    EXPECT_NE(store.error().message.find("not a database"), std::string::npos);
    EXPECT_EQ(tree.read("tasks.db"), junk);
}

// A claimed run is a "Running" row naming its process. At a scheduler's start it is left alone
// while that process lives (another scheduler runs it now); once the process is gone it is
// "Interrupted", and its task is due again at the time the run was due.
TEST_F(TaskStoreTest, ARunningRowIsInterruptedOnlyOnceItsProcessIsGone) {
    auto store = open();
    ASSERT_TRUE(store.addTask(draft("t"), at("10.03.2026 09:45:00")));
    const auto due = at("10.03.2026 10:00:00");
    // A scheduled claim due at 10:00:00 and started at 10:00:02, moving the next run to 10:15:02.
    // It leaves a Running row naming this process.
    const auto id = store.claimRun(
        "t", {"schedule", at("10.03.2026 10:00:02"), due, at("10.03.2026 10:15:02")});
    ASSERT_TRUE(id && *id);
    FakeClock clock(at("10.03.2026 10:05:00"));

    EXPECT_EQ(store.rescheduleTasks(clock), std::vector<std::string>{}); // this process lives
    EXPECT_EQ(store.history("t", 1)->front().status, TaskStatus::Running);

    // A process that has ended: a child that waits for its end, named while it lives.
    int ready[2];
    // The child blocks reading the pipe and exits only when its read sees end of file.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    // The child closes its own copy of the write end, so the parent's close is the last one and
    // ends the child's read.
    if (child == 0) {
        ::close(ready[1]);
        char c;
        (void)::read(ready[0], &c, 1);
        ::_exit(0);
    }
    // The identity is taken while the child lives. The parent then closes the pipe, the child
    // exits, and waitpid reaps it, so the name refers to a process that is gone.
    const std::string gone = ProcessIdentity::of(child);
    ASSERT_FALSE(gone.empty());
    ::close(ready[1]);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    // The running row is made to name that ended process.
    sql("UPDATE task_runs SET run_process = '" + gone + "'");

    EXPECT_EQ(store.rescheduleTasks(clock), std::vector<std::string>{"t"});
    const auto run = store.history("t", 1)->front();
    // The row is marked Interrupted with no end time, and the task goes back to its due time of
    // 10:00:00, so at 10:05:00 it is due.
    EXPECT_EQ(run.status, TaskStatus::Interrupted);
    EXPECT_EQ(run.ended, std::nullopt);
    const auto t = **store.findTask("t");
    EXPECT_EQ(t.task_nextdate, due);
    EXPECT_EQ(t.task_success, TaskStatus::Interrupted);
    EXPECT_EQ(store.dueTasks(clock.instant())->size(), 1u);
    // Told once: the next start finds nothing left running.
    EXPECT_EQ(store.rescheduleTasks(clock), std::vector<std::string>{});
}

TEST_F(TaskStoreTest, NewerSchemaIsRefusedAndLeftAlone) {
    // Two ways a file can claim schema 99: SQLite's user_version, or a schema_version row in a
    // meta table. The file is removed first so each case starts fresh.
    for (const char* newer : {"CREATE TABLE tasks (task_name TEXT); PRAGMA user_version = 99;",
                              "CREATE TABLE meta (meta_key TEXT PRIMARY KEY, meta_value NOT NULL);"
                              "INSERT INTO meta VALUES ('schema_version', 99);"}) {
        ::unlink(tree.path("tasks.db").c_str());
        sql(newer);
        const auto store = TaskStore::open(tree.path("tasks.db"));
        ASSERT_FALSE(store.has_value()) << newer;
        // The open fails, and its message mentions a newer version.
        EXPECT_NE(store.error().message.find("newer version"), std::string::npos);
    }
}

} // namespace
} // namespace tavelin
