/*
 * Checks the run history that TaskStore keeps in its SQLite file. TaskRunner and DueTaskScheduler
 * record one row per run, holding its trigger, status, figures and first failures. recordTaskRun
 * keeps at most kHistoryPerTask rows per task and kMaxErrors failures per row, and window runs are
 * rows that belong to no task. The rows helper opens the same tasks.db directly, to count rows
 * that the store's API does not show, such as those left after a task is deleted.
 */
#include "core/copy/CopyEngine.h"
#include "core/copy/FileOps.h"
#include "core/copy/RunObserver.h"
#include "core/tasks/DueTaskScheduler.h"
#include "core/tasks/TaskRunner.h"
#include "core/tasks/TaskStore.h"
#include "tests/core/FakeClock.h"
#include "tests/core/FakeVolumes.h"
#include "tests/core/TaskFixture.h"
#include "tests/core/TempTree.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tavelin {
namespace {

using test::at;

class HistoryTest : public test::TaskFixture {
  protected:
    // Returns the first column of the first result row of sql, opening the database afresh on each
    // call; it is used for single-value count queries.
    int rows(const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(tree.path("tasks.db").c_str(), &db);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        sqlite3_step(s);
        const int n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return n;
    }
};

// Each run leaves a row: what started it, its figures and its first failures.
TEST_F(HistoryTest, OkFailedAndStoppedRunsAreKeptWithTheirTriggerAndFailures) {
    tree.write("docs/a.txt", "aaa");
    tree.write("docs/b.txt", "bb");
    // A folder at the path where b.txt would be copied blocks that copy, so the run has one
    // failure beside a.txt's success.
    tree.mkdir("out/docs/b.txt/in-the-way");
    addTask("docs", "docs");
    // This task's source does not exist, so its run fails to start.
    addTask("lost", "nowhere");
    TaskRunner runner(*store, engine, clock);
    // Due before this scheduler started: caught up.
    clock.set(at("10.03.2026 10:30:00"));
    DueTaskScheduler scheduler(*store, runner, clock);
    // Both tasks were due before the scheduler existed, so both run now as catch-up runs.
    ASSERT_EQ(scheduler.runDueTasks(nullptr, {}), 2);
    // An observer that asks to stop at once, so the manual run ends as Stopped.
    struct StopAtOnce final : RunObserver {
        bool stopRequested() const override { return true; }
    } stop;
    clock.set(at("10.03.2026 10:40:00"));
    ASSERT_TRUE(runner.runNow("docs", &stop));

    // history lists newest first, so the stopped manual run comes before the catch-up run.
    const auto docs = *store->history("docs", 10);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].trigger, "manual");
    EXPECT_EQ(docs[0].status, TaskStatus::Stopped);
    EXPECT_EQ(docs[1].trigger, "catch-up");
    EXPECT_EQ(docs[1].status, TaskStatus::Failed);
    EXPECT_EQ(docs[1].started, at("10.03.2026 10:30:00"));
    EXPECT_EQ(docs[1].scanned, 2);
    EXPECT_EQ(docs[1].copied, 1);
    // The 3 bytes are a.txt's content; b.txt was scanned but failed.
    EXPECT_EQ(docs[1].bytes, 3);
    EXPECT_EQ(docs[1].failed, 1);
    ASSERT_EQ(docs[1].errors.size(), 1u);
    EXPECT_EQ(docs[1].errors[0].path, tree.path("docs/b.txt"));

    const auto lost = *store->history("lost", 10);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].status, TaskStatus::Failed);
    ASSERT_EQ(lost[0].errors.size(), 1u); // the run could not start: that is its failure
    EXPECT_NE(lost[0].errors[0].reason.find("nowhere"), std::string::npos);

    // Every task's runs, newest first.
    const auto all = *store->history("", 10);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].task_name, "docs");
    // An unknown task name yields no result at all, unlike a known task with an empty history.
    EXPECT_FALSE(store->history("nobody", 10).has_value());
}

TEST_F(HistoryTest, KeepsTheLastThousandRunsAndAtMostAHundredFailuresEach) {
    addTask("t", "docs");
    TaskRunEntry e;
    e.task_name = "t";
    e.trigger = TaskRunEntry::kSchedule;
    e.status = TaskStatus::Failed;
    e.failed = 150;
    // 150 failures, more than one row keeps; failed still reports all 150.
    for (int i = 0; i < 150; ++i) {
        e.errors.push_back(FileFailure{"/f" + std::to_string(i), "cannot read"});
    }
    // scanned holds the loop index, so the kept rows show which runs survived: with five runs over
    // the limit, indices 5 to kHistoryPerTask + 4 remain.
    for (int i = 0; i < TaskStore::kHistoryPerTask + 5; ++i) {
        e.scanned = i;
        ASSERT_TRUE(
            store->recordTaskRun("t", TaskStatus::Failed, clock.instant(), std::nullopt, {}, &e));
    }
    const auto kept = *store->history("t", 5000);
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(TaskStore::kHistoryPerTask));
    EXPECT_EQ(kept.front().scanned, TaskStore::kHistoryPerTask + 4);
    EXPECT_EQ(kept.back().scanned, 5); // the five oldest are gone
    EXPECT_EQ(kept.front().failed, 150);
    EXPECT_EQ(kept.front().errors.size(), TaskRunEntry::kMaxErrors);
    // Only the kept rows' failures remain in the table, kMaxErrors for each.
    EXPECT_EQ(rows("SELECT count(*) FROM task_run_errors"),
              TaskStore::kHistoryPerTask * static_cast<int>(TaskRunEntry::kMaxErrors));

    // Deleting the task removes its runs and their failures.
    ASSERT_TRUE(store->deleteTask("t"));
    EXPECT_EQ(rows("SELECT count(*) FROM task_runs"), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM task_run_errors"), 0);
}

// The window's own runs are rows of no task: read with windowHistory and among every run, never
// as a task's, and a task may even be named like them without a clash.
TEST_F(HistoryTest, TheWindowsOwnRunsAreRowsOfNoTask) {
    tree.write("docs/a.txt", "aaa");
    // A task named like the window's label, to show that the two do not mix.
    addTask("(this window)", "docs");
    RunResult run;
    run.totals.totalFiles = 3;
    run.counters.filesCopied = 2;
    run.failures.push_back(FileFailure{"/src/x", "cannot read: Permission denied"});
    ASSERT_TRUE(store->recordWindowRun(
        TaskRunner::windowEntryFor(run, "/src", clock.instant(), clock.instant().addSeconds(4))));
    // A run that could not start is recorded with its reason as its one failure, at the path it
    // was given.
    const Result<RunResult> refused = fail("cannot open source folder '/gone'");
    ASSERT_TRUE(store->recordWindowRun(
        TaskRunner::windowEntryFor(refused, "/gone", clock.instant(), clock.instant())));

    const auto window = *store->windowHistory(10);
    ASSERT_EQ(window.size(), 2u);
    // The newest window row is the refused run.
    EXPECT_TRUE(window[0].window);
    EXPECT_EQ(window[0].task_name, "");
    EXPECT_EQ(window[0].trigger, "window");
    EXPECT_EQ(window[0].failed, 1);
    ASSERT_EQ(window[0].errors.size(), 1u);
    EXPECT_EQ(window[0].errors[0].path, "/gone");
    // The copying run is Failed because it has a failure, even though two files were copied.
    EXPECT_EQ(window[1].status, TaskStatus::Failed);
    EXPECT_EQ(window[1].copied, 2);
    EXPECT_EQ(window[1].ended, clock.instant().addSeconds(4));

    EXPECT_TRUE(store->history("(this window)", 10)->empty()); // the task's own: none yet
    EXPECT_EQ(store->history("", 10)->size(), 2u);
    // No task's status or times moved.
    EXPECT_EQ((*store->findTask("(this window)"))->task_success, TaskStatus::NotRun);
    EXPECT_EQ(rows("SELECT count(*) FROM task_runs WHERE run_window = 1 AND task_name = ''"), 2);
}

} // namespace
} // namespace tavelin
