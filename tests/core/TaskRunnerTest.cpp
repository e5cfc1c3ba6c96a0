/*
 * Runs tasks through TaskRunner, alone or under a DueTaskScheduler, on the fixture's store, engine
 * and clock, then checks what lands in out/ and what the store records. The clock moves only when
 * a test sets it or a copy advances it, so the start and end of a run differ by a known amount.
 * Drive cases change the uuid a FakeVolumeIdentity reports, to stand for the task's drive being
 * unplugged and plugged back.
 */
#include "core/tasks/TaskRunner.h"

#include "core/copy/CopyEngine.h"
#include "core/copy/FileOps.h"
#include "core/copy/RunObserver.h"
#include "core/platform/VolumeIdentity.h"
#include "core/tasks/DueTaskScheduler.h"
#include "core/tasks/TaskStore.h"
#include "tests/core/FakeClock.h"
#include "tests/core/FakeVolumeIdentity.h"
#include "tests/core/FakeVolumes.h"
#include "tests/core/TaskFixture.h"
#include "tests/core/TempTree.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

using test::at;
using test::FakeVolumeIdentity;

class TaskRunnerTest : public test::TaskFixture {
  protected:
    // A fresh runner and scheduler are built for each pass. The observer advances the clock 150 s
    // once a copy's survey is done, so every run ends two and a half minutes after it starts. Each
    // outcome is reported as 'name:status'.
    std::vector<std::string> runPass() {
        TaskRunner runner(*store, engine, clock);
        DueTaskScheduler scheduler(*store, runner, clock);
        // Each copy takes two and a half minutes.
        struct SlowCopy final : RunObserver {
            test::FakeClock& clock;
            explicit SlowCopy(test::FakeClock& c) : clock(c) {}
            void surveyFinished(const SurveyTotals&) override { clock.advance(150); }
        } slow(clock);
        std::vector<std::string> reported;
        const auto runs = scheduler.runDueTasks(&slow, [&](const TaskRunOutcome& o) {
            reported.push_back(o.task.task_name + ":" + std::string(statusText(o.status)));
        });
        // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(runs.has_value());
        return reported;
    }
};

TEST_F(TaskRunnerTest, TwoTasksDueInOneSecondBothRunTheirOwnFolders) {
    tree.write("alpha/a.txt", "a");
    tree.write("alpha/skip.pdf", "p");
    tree.write("beta/sub/b.txt", "b");
    addTask("alpha", "alpha");
    addTask("beta", "beta");
    clock.set(at("10.03.2026 10:00:00"));
    // Both tasks are due at 10:00:00. alpha runs from 10:00:00 to 10:02:30, then beta runs from
    // 10:02:30 to 10:05:00.
    EXPECT_EQ(runPass(), (std::vector<std::string>{"alpha:OK", "beta:OK"}));
    // skip.pdf stays behind because the fixture's tasks copy only *.txt.
    EXPECT_EQ(tree.list("out/alpha"), "a.txt");
    EXPECT_EQ(tree.read("out/beta/sub/b.txt"), "b");
    const auto beta = **store->findTask("beta");
    // The last run is the due time, not beta's 10:02:30 start.
    EXPECT_EQ(beta.task_lastdate, at("10.03.2026 10:00:00"));
    EXPECT_EQ(beta.task_nextdate, at("10.03.2026 10:20:00")); // ended 10:05:00 + 15 min
    EXPECT_EQ(beta.task_success, TaskStatus::Ok);
    // The next runs, 10:17:30 and 10:20:00, both fall after the clock's 10:05:00, so a second pass
    // runs nothing.
    EXPECT_TRUE(runPass().empty());
}

TEST_F(TaskRunnerTest, AMissedDueTimeRunsOnceAndIsRescheduledFromTheEndOfThatRun) {
    tree.write("alpha/a.txt", "a");
    addTask("alpha", "alpha");
    clock.set(at("10.03.2026 11:07:00")); // four intervals late
    EXPECT_EQ(runPass(), (std::vector<std::string>{"alpha:OK"}));
    const auto t = **store->findTask("alpha");
    EXPECT_EQ(t.task_lastdate, at("10.03.2026 10:00:00"));
    // The run starts at 11:07:00 and ends at 11:09:30; adding 15 minutes gives 11:24:30, off the
    // old 10:00 grid. The last run keeps the missed due time.
    EXPECT_EQ(t.task_nextdate, at("10.03.2026 11:24:30"));
    EXPECT_TRUE(runPass().empty());
}

// Two schedulers see one change and note the task's next run then: the change runs once, and
// a change seen after that run runs again.
TEST_F(TaskRunnerTest, AChangeRunIsClaimedFromTheNextRunSeenWithTheChange) {
    tree.write("alpha/a.txt", "a");
    addTask("alpha", "alpha");
    clock.set(at("10.03.2026 09:50:00"));
    // The next run as a change watcher would have noted it; both runners claim with this same
    // value.
    const auto seen = (**store->findTask("alpha")).task_nextdate;
    TaskRunner first(*store, engine, clock);
    TaskRunner second(*store, engine, clock);
    const auto won = first.runChange("alpha", seen);
    ASSERT_TRUE(won && *won);
    EXPECT_EQ(tree.read("out/alpha/a.txt"), "a");
    const auto lost = second.runChange("alpha", seen);
    ASSERT_TRUE(lost.has_value());
    // The outer value is present, so there is no error, but it is empty: the claim was lost
    // because the first run had already moved the next run past seen.
    EXPECT_FALSE(lost->has_value());
    ASSERT_EQ(store->history("alpha", 10)->size(), 1u);
    EXPECT_EQ(store->history("alpha", 10)->front().trigger, TaskRunEntry::kChange);

    tree.write("alpha/b.txt", "b");
    // Read after the first run, this next run is newer, so the second runner's claim now succeeds.
    const auto seenLater = (**store->findTask("alpha")).task_nextdate;
    const auto again = second.runChange("alpha", seenLater);
    ASSERT_TRUE(again && *again);
    EXPECT_EQ(tree.read("out/alpha/b.txt"), "b");
    EXPECT_EQ(store->history("alpha", 10)->size(), 2u);
}

TEST_F(TaskRunnerTest, ATaskWhoseSourceIsGoneIsRecordedFailedWithTheReason) {
    addTask("lost", "nowhere");
    clock.set(at("10.03.2026 10:00:00"));
    TaskRunner runner(*store, engine, clock);
    // Taken from dueTasks, so runDue gets the record exactly as the scheduler would.
    const auto due = *store->dueTasks(clock.instant());
    ASSERT_EQ(due.size(), 1u);
    const auto outcome = runner.runDue(due.front());
    ASSERT_TRUE(outcome && *outcome);
    // The missing source path appears in the first failure reason.
    EXPECT_EQ((*outcome)->status, TaskStatus::Failed);
    EXPECT_NE((*outcome)->firstFailure.find(tree.path("nowhere")), std::string::npos);
    EXPECT_EQ((**store->findTask("lost")).task_success, TaskStatus::Failed);
}

TEST_F(TaskRunnerTest, AFileThatCannotBeCopiedMakesTheRunFailed) {
    tree.write("alpha/a.txt", "a");
    // A folder sits where a.txt must be written, so the copy of that file cannot succeed.
    tree.mkdir("out/alpha/a.txt/blocker"); // a folder where the file must go
    tree.setMtime("out/alpha/a.txt", 0);
    addTask("alpha", "alpha");
    TaskRunner runner(*store, engine, clock);
    const auto outcome = runner.runNow("alpha");
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, TaskStatus::Failed);
    EXPECT_EQ((**store->findTask("alpha")).task_success, TaskStatus::Failed);
    // An unknown task gives an error, not an outcome.
    EXPECT_FALSE(runner.runNow("nobody").has_value());
}

// A drive that is unplugged leaves an empty folder on another disk: the task writes nothing
// there, waits, and runs as soon as the drive is back.
TEST_F(TaskRunnerTest, ATaskRunsOnlyOntoItsOwnDriveAndRunsAgainWhenItIsBack) {
    tree.write("alpha/a.txt", "a");
    FakeVolumeIdentity identity;
    identity.uuid = "usb-stick";
    TaskRecord r;
    r.task_name = "alpha";
    r.task_source = tree.path("alpha");
    r.task_destination = tree.path("out/alpha");
    r.task_interval = "00:15";
    r.task_volume = identity.uuid;
    ASSERT_TRUE(store->addTask(r, clock.instant()));

    // The identity now reports another volume, as if the task's drive were gone and its mount
    // point had become a plain folder.
    identity.uuid = "root-disk"; // unplugged
    TaskRunner runner(*store, engine, clock, &identity);
    DueTaskScheduler scheduler(*store, runner, clock, &identity);
    clock.set(at("10.03.2026 10:00:00"));
    std::vector<std::string> reported;
    const auto report = [&](const TaskRunOutcome& o) {
        reported.push_back(std::string(statusText(o.status)) + ":" + o.firstFailure);
    };
    // The failed attempt still counts as one run, and nothing is created under out.
    ASSERT_EQ(scheduler.runDueTasks(nullptr, report), 1);
    EXPECT_EQ(reported, std::vector<std::string>{"Failed:destination drive is not connected"});
    EXPECT_FALSE(tree.exists("out"));
    EXPECT_EQ(store->waitingForDrive(), std::vector<std::string>{"alpha"});

    clock.set(at("10.03.2026 10:01:00"));
    // drivesChanged returns how many waiting tasks have their drive back.
    EXPECT_EQ(scheduler.drivesChanged(), 0); // another mount: still not this drive
    identity.uuid = "usb-stick";
    EXPECT_EQ(scheduler.drivesChanged(), 1);
    // The task runs at 10:01:00, long before an interval has passed since its failed run, because
    // its drive is back.
    ASSERT_EQ(scheduler.runDueTasks(nullptr, report), 1);
    EXPECT_EQ(reported.back(), "OK:");
    EXPECT_EQ(tree.read("out/alpha/a.txt"), "a");
    EXPECT_EQ(store->waitingForDrive(), std::vector<std::string>{});
}

// A task saved before volumes were known learns its volume from its first good run.
TEST_F(TaskRunnerTest, AGoodRunRemembersTheVolume) {
    tree.write("alpha/a.txt", "a");
    // The fixture's addTask sets no volume, so the task starts without one.
    addTask("alpha", "alpha");
    FakeVolumeIdentity identity;
    identity.uuid = "usb-stick";
    TaskRunner runner(*store, engine, clock, &identity);
    ASSERT_TRUE(runner.runNow("alpha"));
    EXPECT_EQ((**store->findTask("alpha")).task_volume, "usb-stick");
}

} // namespace
} // namespace tavelin
