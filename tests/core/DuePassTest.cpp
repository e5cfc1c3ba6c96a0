#include "core/tasks/DuePass.h"

#include "tests/core/FakeVolumeIdentity.h"
#include "tests/core/TaskFixture.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

using test::at;

class DuePassTest : public test::TaskFixture {
  protected:
    // Each due task as "name:trigger", oldest first.
    std::vector<std::string> due(DuePass& pass) {
        std::vector<std::string> names;
        const auto runs = pass.dueNow(*store, clock.instant());
        EXPECT_TRUE(runs.has_value());
        for (const auto& [task, trigger] : runs.value_or(std::vector<DuePass::DueRun>{})) {
            names.push_back(task.task_name + ":" + trigger);
        }
        return names;
    }

    test::FakeVolumeIdentity identity;
};

// The rules the window and serve share: a run missed before the scheduler started is a
// catch-up, a task made due by its drive's return is a drive run (once), anything else is its
// schedule. Which task waits for its drive is read from the store, so a scheduler started
// after the failed run (a restart, or a failure met by `tasks run`) still knows.
TEST_F(DuePassTest, EachDueTaskSaysWhatMadeItDue) {
    addTask("missed", "a"); // due 10:00
    clock.set(at("10.03.2026 10:05:00"));
    DuePass pass(&identity, clock.instant());
    TaskRecord stick;
    stick.task_name = "stick";
    stick.task_source = tree.path("b");
    stick.task_destination = tree.path("usb/b");
    stick.task_interval = "00:15";
    stick.task_volume = "usb";
    ASSERT_TRUE(store->addTask(stick, clock.instant())); // due 10:20

    clock.set(at("10.03.2026 10:20:00"));
    EXPECT_EQ(due(pass), (std::vector<std::string>{"missed:catch-up", "stick:schedule"}));

    // The stick's run found another drive; both runs are recorded.
    identity.uuid = "root-disk";
    TaskRunEntry absent;
    absent.trigger = TaskRunEntry::kSchedule;
    absent.started = clock.instant();
    absent.status = TaskStatus::Failed;
    absent.driveAbsent = true;
    ASSERT_TRUE(store->recordTaskRun("missed", TaskStatus::Ok, clock.instant()));
    ASSERT_TRUE(
        store->recordTaskRun("stick", TaskStatus::Failed, clock.instant(), {}, {}, &absent));
    EXPECT_TRUE(due(pass).empty());
    EXPECT_EQ(store->waitingForDrive(), std::vector<std::string>{"stick"});

    // The scheduler starts again: what waits comes from the store, not from the old pass.
    DuePass restarted(&identity, clock.instant());
    clock.set(at("10.03.2026 10:22:00"));
    EXPECT_EQ(restarted.drivesChanged(*store, clock.instant()), 0); // not its drive yet
    identity.uuid = "usb";
    EXPECT_EQ(restarted.drivesChanged(*store, clock.instant()), 1);
    EXPECT_EQ(restarted.drivesChanged(*store, clock.instant()), 0); // due already
    EXPECT_EQ(due(restarted), std::vector<std::string>{"stick:drive"});
    // Not run after all (stopped, say): still due, now on its schedule.
    EXPECT_EQ(due(restarted), std::vector<std::string>{"stick:schedule"});
    // A run that reached its drive ends the wait.
    ASSERT_TRUE(store->recordTaskRun("stick", TaskStatus::Ok, clock.instant(), {}, {}, &absent));
    absent.driveAbsent = false;
    ASSERT_TRUE(store->recordTaskRun("stick", TaskStatus::Ok, clock.instant(), {}, {}, &absent));
    EXPECT_EQ(store->waitingForDrive(), std::vector<std::string>{});
}

// A next run set while the clock was a year ahead would wait a year: a next run further away
// than one interval is brought back to now plus the interval and told; one within it stays.
TEST_F(DuePassTest, ANextRunFurtherThanOneIntervalAheadIsBroughtBack) {
    addTask("ahead", "a");         // every 15 minutes
    addTask("near", "b", "02:00"); // every two hours
    const Instant yearAhead = clock.instant().addSeconds(365 * 86400);
    store->claimDue("ahead", *(*store->findTask("ahead"))->task_nextdate, yearAhead);
    const Instant nearNext = *(*store->findTask("near"))->task_nextdate;
    DuePass pass(&identity, clock.instant());

    EXPECT_TRUE(due(pass).empty());
    const auto back = pass.takeBroughtBack();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].task, "ahead");
    EXPECT_EQ(back[0].was, yearAhead);
    EXPECT_EQ(back[0].now, clock.instant().addSeconds(900));
    EXPECT_EQ((*store->findTask("ahead"))->task_nextdate, clock.instant().addSeconds(900));
    EXPECT_EQ((*store->findTask("near"))->task_nextdate, nearNext);
    // Told once.
    EXPECT_TRUE(due(pass).empty());
    EXPECT_TRUE(pass.takeBroughtBack().empty());
}

// A paused task is never due: not on its schedule, not for a change, not for its drive's
// return; it keeps the status of its last run. Resumed, its next run is one interval away
// (the runs missed while paused are not made up).
TEST_F(DuePassTest, APausedTaskIsSkippedUntilResumedAndThenRunsOneIntervalLater) {
    addTask("paused", "a"); // due 10:00
    addTask("running", "b");
    ASSERT_TRUE(store->recordTaskRun("paused", TaskStatus::Failed, clock.instant()));
    ASSERT_EQ(store->setPaused("paused", true, clock.instant()), true);
    EXPECT_EQ(store->setPaused("nobody", true, clock.instant()), false);

    clock.set(at("10.03.2026 11:00:00"));
    DuePass pass(&identity, clock.instant());
    EXPECT_EQ(due(pass), std::vector<std::string>{"running:catch-up"});
    const auto paused = **store->findTask("paused");
    EXPECT_TRUE(paused.task_paused);
    EXPECT_EQ(paused.task_success, TaskStatus::Failed);
    // Its drive coming back or a change to its source does not run it either.
    EXPECT_FALSE(store->makeDue("paused", clock.instant()).value());
    EXPECT_EQ(store
                  ->claimRun("paused", {TaskRunEntry::kChange, clock.instant(),
                                        paused.task_nextdate, clock.instant()})
                  .value(),
              std::nullopt);
    EXPECT_EQ(store->claimRun("paused", {TaskRunEntry::kDrive, clock.instant(), {}, {}}).value(),
              std::nullopt);

    clock.set(at("10.03.2026 11:07:00"));
    ASSERT_EQ(store->setPaused("paused", false, clock.instant()), true);
    const auto resumed = **store->findTask("paused");
    EXPECT_FALSE(resumed.task_paused);
    EXPECT_EQ(resumed.task_nextdate, at("10.03.2026 11:22:00"));
    EXPECT_EQ(resumed.task_success, TaskStatus::Failed);
    EXPECT_EQ(due(pass), std::vector<std::string>{"running:catch-up"});
    clock.set(at("10.03.2026 11:22:00"));
    EXPECT_EQ(due(pass), (std::vector<std::string>{"running:catch-up", "paused:schedule"}));
}

} // namespace
} // namespace tavelin
