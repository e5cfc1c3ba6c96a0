#include "core/tasks/DuePass.h"
#include "tests/core/FakeVolumeIdentity.h"
#include "tests/core/TaskFixture.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

using test::at;

class OnDriveTest : public test::TaskFixture {
  protected:
    void addStick(const std::string& name, bool onDrive, const std::string& volume = "usb") {
        TaskRecord stick;
        stick.task_name = name;
        stick.task_source = tree.path("docs");
        stick.task_destination = tree.path("usb/" + name);
        stick.task_interval = "01:00";
        stick.task_volume = volume;
        stick.task_ondrive = onDrive;
        ASSERT_TRUE(store->addTask(stick, clock.instant()).has_value());
    }

    // Each due task as "name:trigger".
    std::vector<std::string> due(DuePass& pass) {
        std::vector<std::string> names;
        const auto runs = pass.dueNow(*store, clock.instant());
        EXPECT_TRUE(runs.has_value());
        for (const auto& [task, trigger] : runs.value_or(std::vector<DuePass::DueRun>{})) {
            names.push_back(task.task_name + ":" + trigger);
        }
        return names;
    }

    // Runs a due task as a scheduler does: claimed, then finished.
    void runDue(const std::string& name, const std::string& trigger) {
        const auto task = **store->findTask(name);
        auto id = store->claimRun(name, {trigger, clock.instant(), task.task_nextdate,
                                         Instant{clock.instant().seconds + 3600}});
        ASSERT_TRUE(id && *id);
        TaskRunEntry entry;
        entry.task_name = name;
        entry.trigger = trigger;
        entry.started = clock.instant();
        entry.ended = clock.instant();
        entry.status = TaskStatus::Ok;
        ASSERT_TRUE(store->finishRun(**id, TaskStatus::Ok, entry));
    }

    bool markedAway(const std::string& name) { return (**store->findTask(name)).task_driveabsent; }

    test::FakeVolumeIdentity identity;
};

// Plugged in, unplugged, plugged in again: one drive run each time it comes back, none while
// it stays, and the run clears the mark; the mark is kept in the task file, so a drive that
// came back while no scheduler ran is run for when the next one starts.
TEST_F(OnDriveTest, ATaskRunsOnceEachTimeItsDriveComesBackAlsoAcrossARestart) {
    identity.uuid = "usb";
    addStick("stick", true); // next run on its interval at 10:45
    DuePass pass(&identity, clock.instant());
    EXPECT_EQ(pass.drivesChanged(*store, clock.instant()), 0); // there since it was saved
    EXPECT_FALSE(markedAway("stick"));

    clock.set(at("10.03.2026 09:50:00"));
    identity.uuid = "root-disk"; // unplugged
    EXPECT_EQ(pass.drivesChanged(*store, clock.instant()), 0);
    EXPECT_TRUE(markedAway("stick"));
    EXPECT_TRUE(due(pass).empty());

    clock.set(at("10.03.2026 09:55:00"));
    identity.uuid = "usb"; // back
    EXPECT_EQ(pass.drivesChanged(*store, clock.instant()), 1);
    EXPECT_EQ(pass.drivesChanged(*store, clock.instant()), 0); // another mount: due already
    EXPECT_EQ(due(pass), std::vector<std::string>{"stick:drive"});
    runDue("stick", TaskRunEntry::kDrive);
    EXPECT_FALSE(markedAway("stick"));
    EXPECT_EQ((**store->findTask("stick")).task_nextdate, at("10.03.2026 10:55:00"));
    // Something else is mounted: the drive was not away, so no second run.
    EXPECT_EQ(pass.drivesChanged(*store, clock.instant()), 0);
    EXPECT_TRUE(due(pass).empty());

    // Unplugged while a scheduler watched, then it stops; plugged in while none ran.
    identity.uuid = "root-disk";
    EXPECT_EQ(pass.drivesChanged(*store, clock.instant()), 0);
    identity.uuid = "usb";
    clock.set(at("10.03.2026 10:10:00"));
    DuePass restarted(&identity, clock.instant());
    EXPECT_EQ(restarted.drivesChanged(*store, clock.instant()), 1);
    EXPECT_EQ(due(restarted), std::vector<std::string>{"stick:drive"});
    runDue("stick", TaskRunEntry::kDrive);
    // Started once more with the drive still there: it has run since it came back.
    DuePass again(&identity, clock.instant());
    EXPECT_EQ(again.drivesChanged(*store, clock.instant()), 0);
}

// A run of its own that found the drive away (the scheduler did not see it go) also owes a
// run on its return; any run of the task clears the mark, a person's included.
TEST_F(OnDriveTest, ARunThatFoundTheDriveAwayMarksItAndAManualRunClearsIt) {
    identity.uuid = "usb";
    addStick("stick", true);
    TaskRunEntry absent;
    absent.trigger = TaskRunEntry::kSchedule;
    absent.started = clock.instant();
    absent.status = TaskStatus::Failed;
    absent.driveAbsent = true;
    ASSERT_TRUE(
        store->recordTaskRun("stick", TaskStatus::Failed, clock.instant(), {}, {}, &absent));
    EXPECT_TRUE(markedAway("stick"));

    ASSERT_TRUE(store->claimRun("stick", {TaskRunEntry::kManual, clock.instant(), {}, {}}));
    EXPECT_FALSE(markedAway("stick"));
}

struct ReturnCase {
    const char* name;
    bool onDrive;
    bool paused;
    const char* volume; // the task's recorded drive
    bool runs;          // runs when the drive comes back
};

void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.name;
}

class OnDriveReturnTest : public OnDriveTest, public ::testing::WithParamInterface<ReturnCase> {};

// Only a task that asked for it, is not paused and knows its drive runs when the drive is back.
TEST_P(OnDriveReturnTest, OnlyATaskThatAskedForItRunsOnItsDrivesReturn) {
    const auto& c = GetParam();
    identity.uuid = "usb";
    addStick("stick", c.onDrive, c.volume);
    if (c.paused) {
        ASSERT_TRUE(store->setPaused("stick", true, clock.instant()));
    }
    DuePass pass(&identity, clock.instant());
    identity.uuid = "root-disk";
    ASSERT_TRUE(pass.drivesChanged(*store, clock.instant()));
    identity.uuid = "usb";
    EXPECT_EQ(pass.drivesChanged(*store, clock.instant()), c.runs ? 1 : 0);
    EXPECT_EQ(due(pass),
              c.runs ? std::vector<std::string>{"stick:drive"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Tasks, OnDriveReturnTest,
                         ::testing::Values(ReturnCase{"OnDrive", true, false, "usb", true},
                                           ReturnCase{"IntervalOnly", false, false, "usb", false},
                                           ReturnCase{"Paused", true, true, "usb", false},
                                           ReturnCase{"DriveNotKnownYet", true, false, "", false}),
                         [](const ::testing::TestParamInfo<ReturnCase>& c) {
                             return c.param.name;
                         });

} // namespace
} // namespace tavelin
