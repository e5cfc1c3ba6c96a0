/*
 * Table-driven tests of the edit, pause and resume commands. Each case starts from two tasks, docs
 * and photos, added with the same settings except name and destination, with docs run once so it
 * has a history row and an Ok status. The case then runs one command with its placeholders filled,
 * checks the exit status and a printed fragment, and passes the store to an optional check. A
 * refused command must leave docs unchanged field for field. onlyChanged builds the expected docs
 * record from photos, so a case names the fields it changes and every other field must match. A
 * separate test checks how pause shows in list and that resume counts the next run from the moment
 * of resuming.
 */
#include "core/tasks/TaskStore.h"
#include "tests/cli/RunCli.h"
#include "tests/core/TempTree.h"

#include <ctime>
#include <functional>
#include <gtest/gtest.h>

namespace tavelin {
namespace {

using test::runCli;

// Two tasks, "docs" with one run in its history, then one command, its exit, what it prints
// and what the task file holds after it.
struct EditCase {
    const char* name;
    std::vector<std::string> args; // after "tavelin-cli tasks"; "{db}" and "{tree}" filled in
    // Expected exit status; 0 also selects stdout for the printed fragment.
    int status;
    const char* printed; // on stdout for exit 0, else on stderr
    // The store afterwards, and the seconds since the epoch just before and after the command.
    std::function<void(TaskStore&, std::int64_t before, std::int64_t after)> check;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

// findTask's result is checked at two levels, the call itself and whether a task was found; on
// either failure an expectation fails and an empty record is returned so the check can go on.
TaskRecord task(TaskStore& store, const std::string& name) {
    auto found = store.findTask(name);
    EXPECT_TRUE(found && *found) << name;
    return found && *found ? **found : TaskRecord{};
}

class TaskEditCliTest : public ::testing::TestWithParam<EditCase> {
  protected:
    // Replaces only the first occurrence of each placeholder; "{tree}/other" becomes tree.path("")
    // followed by "/other".
    std::string fill(std::string arg) {
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{db}", tree.path("tasks.db")},
              {"{tree}", tree.path("")}}) {
            if (const auto at = arg.find(key); at != std::string::npos) {
                arg.replace(at, key.size(), value);
            }
        }
        return arg;
    }
    // Each test instance gets its own fixture and so its own fresh tree.
    test::TempTree tree;
};

TEST_P(TaskEditCliTest, ChangesOnlyWhatItIsAskedTo) {
    const auto& c = GetParam();
    tree.write("src/a.txt", "a");
    tree.write("other/b.txt", "b");
    const std::string db = tree.path("tasks.db");
    // The two tasks differ only in name and destination.
    for (const auto& name : {"docs", "photos"}) {
        ASSERT_EQ(runCli({"tasks", "add", name, "--source", tree.path("src"), "--destination",
                          tree.path(std::string("dst-") + name), "--every", "15 Min", "--db", db})
                      .status,
                  0);
    }
    // Only docs runs, so only docs has a last date, a next date set by the run, an Ok status and
    // one history row.
    ASSERT_EQ(runCli({"tasks", "run", "docs", "--db", db}).status, 0);
    auto opened = TaskStore::open(db);
    ASSERT_TRUE(opened.has_value());
    // Taken before the command, for the refusal check below.
    const TaskRecord before = task(*opened, "docs");

    std::vector<std::string> args{"tasks"};
    for (const auto& a : c.args) {
        args.push_back(fill(a));
    }
    // The clock read before and after brackets the command, so a next run counted from "now" must
    // fall between start plus the interval and end plus the interval.
    const std::int64_t start = std::time(nullptr);
    const auto r = runCli(args);
    const std::int64_t end = std::time(nullptr);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.printed), std::string::npos) << r.out << r.err;

    auto store = TaskStore::open(db);
    ASSERT_TRUE(store.has_value());
    if (c.status != 0) {
        // TaskRecord equality covers every field, so a refusal may not touch any of them.
        EXPECT_EQ(task(*store, "docs"), before); // a refusal changes nothing
    }
    if (c.check) {
        c.check(*store, start, end);
    }
}

// `docs` as it was saved, with `change` applied: the other fields must not have moved.
std::function<void(TaskStore&, std::int64_t, std::int64_t)>
onlyChanged(std::function<void(TaskRecord&)> change) {
    // The returned check compares docs with photos after changing the fields that differ for
    // reasons other than the command.
    return [change](TaskStore& store, std::int64_t, std::int64_t) {
        const TaskRecord now = task(store, "docs");
        TaskRecord expected = task(store, "photos"); // saved the same way, never run
        expected.task_name = "docs";
        // "/dst-docs" is nine characters, so only the end of the absolute path is compared.
        EXPECT_EQ(now.task_destination.substr(now.task_destination.size() - 9), "/dst-docs");
        expected.task_destination = now.task_destination;
        // Dates and status come from docs itself, since only docs has run.
        expected.task_lastdate = now.task_lastdate;
        expected.task_nextdate = now.task_nextdate;
        expected.task_success = TaskStatus::Ok;
        change(expected);
        EXPECT_EQ(now, expected);
    };
}

INSTANTIATE_TEST_SUITE_P(
    EditPauseResume, TaskEditCliTest,
    ::testing::Values(
        EditCase{"source",
                 {"edit", "docs", "--source", "{tree}/other", "--db", "{db}"},
                 0,
                 "Task 'docs' saved",
                 [](TaskStore& store, std::int64_t, std::int64_t) {
                     // The source moves while the destination and the interval stay; "15 Min" is
                     // stored as "00:15".
                     const auto saved = task(store, "docs");
                     EXPECT_EQ(saved.task_source.substr(saved.task_source.size() - 6), "/other");
                     EXPECT_EQ(saved.task_destination.substr(saved.task_destination.size() - 9),
                               "/dst-docs");
                     EXPECT_EQ(saved.task_interval, "00:15");
                 }},
        EditCase{"destination",
                 {"edit", "docs", "--destination", "{tree}/moved", "--db", "{db}"},
                 0,
                 "saved",
                 [](TaskStore& store, std::int64_t, std::int64_t) {
                     const auto saved = task(store, "docs");
                     EXPECT_EQ(saved.task_destination.substr(saved.task_destination.size() - 6),
                               "/moved");
                     EXPECT_EQ(saved.task_source.substr(saved.task_source.size() - 4), "/src");
                 }},
        EditCase{"intervalCountsFromNow",
                 {"edit", "docs", "--every", "2 hrs", "--db", "{db}"},
                 0,
                 "next run",
                 [](TaskStore& store, std::int64_t before, std::int64_t after) {
                     // Two hours, 7200 seconds, counted from the edit and not from the earlier
                     // run; the status stays Ok.
                     const auto saved = task(store, "docs");
                     EXPECT_EQ(saved.task_interval, "02:00");
                     EXPECT_GE(saved.task_nextdate->seconds, before + 7200);
                     EXPECT_LE(saved.task_nextdate->seconds, after + 7200);
                     EXPECT_EQ(saved.task_success, TaskStatus::Ok);
                 }},
        EditCase{"patternAndSwitches",
                 {"edit", "docs", "--pattern", "*.odt;*.pdf", "--subfolders", "--no-catch-up",
                  "--on-change", "--settle", "30", "--keep-versions", "--versions-days", "7",
                  "--db", "{db}"},
                 0,
                 "saved",
                 onlyChanged([](TaskRecord& saved) {
                     // --settle is accepted here because --on-change is given in the same command.
                     saved.task_filetypes = "*.odt;*.pdf";
                     saved.task_subfolders = true;
                     saved.task_catchup = false;
                     saved.task_onchange = true;
                     saved.task_settle = 30;
                     saved.task_keepversions = true;
                     saved.task_versionsdays = 7;
                 })},
        EditCase{"switchesTurnedOff",
                 {"edit", "docs", "--no-subfolders", "--catch-up", "--no-on-change",
                  "--no-keep-versions", "--db", "{db}"},
                 0,
                 "saved",
                 onlyChanged([](TaskRecord&) {})},
        EditCase{"onDriveAndWriteRate",
                 {"edit", "docs", "--on-drive", "--limit-rate", "1.5M", "--db", "{db}"},
                 0,
                 "saved",
                 onlyChanged([](TaskRecord& saved) {
                     saved.task_ondrive = true;
                     // 3 << 19 is 3 × 524,288 = 1,572,864 bytes, which is 1.5 × 1,048,576.
                     saved.task_limit_rate = 3 << 19; // 1.5 MiB
                 })},
        EditCase{"onDriveBothWays",
                 {"edit", "docs", "--on-drive", "--no-on-drive", "--db", "{db}"},
                 2,
                 "--on-drive and --no-on-drive exclude each other",
                 nullptr},
        EditCase{"badWriteRate",
                 {"edit", "docs", "--limit-rate", "5MB", "--db", "{db}"},
                 2,
                 "--limit-rate takes bytes per second with K, M or G (5M = 5 MiB/s, 500K), not "
                 "'5MB'",
                 nullptr},
        EditCase{"renameKeepsTheHistory",
                 {"edit", "docs", "--rename", "papers", "--db", "{db}"},
                 0,
                 "Task 'papers' saved",
                 [](TaskStore& store, std::int64_t, std::int64_t) {
                     // The lookup succeeds but finds no task under the old name.
                     EXPECT_EQ(store.findTask("docs").value(), std::nullopt);
                     EXPECT_EQ(task(store, "papers").task_success, TaskStatus::Ok);
                     // The run made under the old name is found under the new one.
                     const auto runs = store.history("papers", 10);
                     ASSERT_TRUE(runs.has_value());
                     ASSERT_EQ(runs->size(), 1u);
                     EXPECT_EQ(runs->front().status, TaskStatus::Ok);
                 }},
        EditCase{"renameOntoAnotherTask",
                 {"edit", "docs", "--rename", "photos", "--every", "2 hrs", "--db", "{db}"},
                 2,
                 "Task name already exist!",
                 [](TaskStore& store, std::int64_t, std::int64_t) {
                     // The refused rename also drops the --every given with it: docs keeps its
                     // history and photos keeps "00:15".
                     EXPECT_EQ(store.history("docs", 10)->size(), 1u);
                     EXPECT_EQ(task(store, "photos").task_interval, "00:15");
                 }},
        EditCase{"badInterval",
                 {"edit", "docs", "--every", "soon", "--db", "{db}"},
                 2,
                 "Please enter or select the update interval!",
                 nullptr},
        EditCase{"settleWithoutOnChange",
                 {"edit", "docs", "--settle", "5", "--db", "{db}"},
                 2,
                 "--settle goes with --on-change",
                 nullptr},
        EditCase{"pauseIsNotDueAndListed",
                 {"pause", "docs", "--db", "{db}"},
                 0,
                 "Task 'docs' paused",
                 [](TaskStore& store, std::int64_t, std::int64_t) {
                     const auto saved = task(store, "docs");
                     EXPECT_TRUE(saved.task_paused);
                     EXPECT_EQ(saved.task_success, TaskStatus::Ok);
                     // A day after docs' next run it would be due, yet only photos is returned.
                     const auto due = store.dueTasks(saved.task_nextdate->addSeconds(86400));
                     ASSERT_TRUE(due.has_value());
                     ASSERT_EQ(due->size(), 1u);
                     EXPECT_EQ(due->front().task_name, "photos");
                 }},
        EditCase{"resumeRunsOneIntervalLater",
                 {"resume", "docs", "--db", "{db}"},
                 0,
                 "Task 'docs' resumed; next run",
                 nullptr},
        EditCase{"editMissingTask",
                 {"edit", "nobody", "--every", "2 hrs", "--db", "{db}"},
                 2,
                 "no task named 'nobody'",
                 nullptr},
        EditCase{"pauseMissingTask",
                 {"pause", "nobody", "--db", "{db}"},
                 2,
                 "no task named 'nobody'",
                 nullptr},
        EditCase{"resumeMissingFile",
                 {"resume", "docs", "--db", "{tree}/no/such.db"},
                 2,
                 "no task file at",
                 nullptr},
        EditCase{"editMissingFile",
                 {"edit", "docs", "--every", "2 hrs", "--db", "{tree}/no/such.db"},
                 2,
                 "no task file at",
                 nullptr}),
    [](const auto& c) { return std::string(c.param.name); });

// Paused, a task's list row says so in both forms; resumed, its next run is one interval after
// the resume, not the run it had when paused.
TEST(TaskPauseCliTest, ListShowsPausedAndResumeSetsTheNextRunFromNow) {
    test::TempTree tree;
    tree.write("src/a.txt", "a");
    const std::string db = tree.path("tasks.db");
    // The interval is given as "01:00", one hour.
    ASSERT_EQ(runCli({"tasks", "add", "docs", "--source", tree.path("src"), "--destination",
                      tree.path("dst"), "--every", "01:00", "--db", db})
                  .status,
              0);
    ASSERT_EQ(runCli({"tasks", "pause", "docs", "--db", db}).status, 0);
    auto text = runCli({"tasks", "list", "--db", db});
    EXPECT_NE(text.out.find("Paused"), std::string::npos) << text.out;
    auto json = runCli({"tasks", "list", "--json", "--db", db});
    // The JSON row carries the dash status and the paused flag.
    EXPECT_NE(json.out.find("\"task_success\":\"-\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"paused\":true"), std::string::npos) << json.out;

    {
        // The paused time passes: the next run it had is long gone.
        auto store = TaskStore::open(db);
        ASSERT_TRUE(store.has_value());
        // Setting the next run to Instant{0} stands in for a pause long enough that the old next
        // run has passed.
        ASSERT_TRUE(store->makeDue("docs", Instant{0}).has_value());
    }
    const std::int64_t before = std::time(nullptr);
    const auto resumed = runCli({"tasks", "resume", "docs", "--db", db});
    const std::int64_t after = std::time(nullptr);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    auto store = TaskStore::open(db);
    ASSERT_TRUE(store.has_value());
    const auto t = task(*store, "docs");
    EXPECT_FALSE(t.task_paused);
    // 3600 seconds is the one-hour interval counted from the resume, not the stale Instant{0}.
    EXPECT_GE(t.task_nextdate->seconds, before + 3600);
    EXPECT_LE(t.task_nextdate->seconds, after + 3600);
    json = runCli({"tasks", "list", "--json", "--db", db});
    EXPECT_NE(json.out.find("\"paused\":false"), std::string::npos) << json.out;
}

} // namespace
} // namespace tavelin
