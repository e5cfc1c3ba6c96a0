#include "core/copy/RunPriority.h"

#include "core/copy/CopyEngine.h"
#include "core/copy/FileOps.h"
#include "core/copy/RunObserver.h"
#include "core/tasks/TaskRunEntry.h"
#include "core/tasks/TaskRunner.h"
#include "core/util/ThreadPriority.h"
#include "tests/core/TaskFixture.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>

namespace tavelin {
namespace {

// The I/O class and nice value of one thread, as the kernel reports them.
struct Seen {
    int ioClass = -1;
    int nice = 100;
    bool operator==(const Seen&) const = default;
};

Seen seenOf(pid_t thread) {
    const ThreadPriority calls;
    Seen s;
    if (auto io = calls.ioPriorityOf(thread)) {
        s.ioClass = ThreadPriority::ioClassOf(*io);
    }
    if (auto nice = calls.niceOf(thread)) {
        s.nice = *nice;
    }
    return s;
}

// During the run, every thread of the process but the test's own: the run's walking thread
// and its workers.
class ThreadsDuringRun final : public RunObserver {
  public:
    explicit ThreadsDuringRun(pid_t testThread) : testThread_(testThread) {}
    void fileDone(const RunProgress&) override {
        if (!seen.empty()) {
            return;
        }
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            const pid_t tid = std::stoi(entry.path().filename().string());
            if (tid != testThread_) {
                seen[tid] = seenOf(tid);
            }
        }
    }
    std::map<pid_t, Seen> seen;

  private:
    pid_t testThread_;
};

struct TriggerCase {
    const char* name;
    const char* trigger; // null: the window's own run or `copy`, straight on the engine
    bool background;
};

void PrintTo(const TriggerCase& c, std::ostream* os) {
    *os << c.name;
}

class RunPriorityByTrigger : public test::TaskFixture,
                             public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(RunPriorityByTrigger, EveryThreadOfTheRunHasTheClassOfWhoStartedIt) {
    const TriggerCase c = GetParam();
    for (int i = 0; i < 40; ++i) {
        tree.write("alpha/f" + std::to_string(i) + ".txt", std::string(1000, 'x'));
    }
    addTask("alpha", "alpha");
    const pid_t testThread = ThreadPriority::currentThread();
    const Seen normal = seenOf(testThread);
    ASSERT_NE(normal.ioClass, ThreadPriority::kIoClassIdle);
    ThreadsDuringRun threads(testThread);
    Seen callerBefore;
    Seen callerAfter;
    bool ok = false;
    // A thread of its own, as the window gives each run: a nice value lowered for good stays
    // with it, not with the next case.
    std::thread runThread([&] {
        callerBefore = seenOf(ThreadPriority::currentThread());
        if (c.trigger == nullptr) {
            Selection s{tree.path("alpha"), tree.path("out/alpha"), "*.txt", true};
            auto run = engine.runCopy(s, &threads);
            ok = run && run->succeeded() && run->priorityFailure.empty();
        } else {
            TaskRunner runner(*store, engine, clock);
            auto outcome = runner.runNow("alpha", &threads, c.trigger);
            ok = outcome && outcome->ok() && outcome->run.priorityFailure.empty();
        }
        callerAfter = seenOf(ThreadPriority::currentThread());
    });
    runThread.join();
    ASSERT_TRUE(ok);
    ASSERT_GE(threads.seen.size(), 3u); // the walk and at least two workers
    const Seen expected = c.background ? Seen{ThreadPriority::kIoClassIdle, 19} : normal;
    for (const auto& [tid, seen] : threads.seen) {
        EXPECT_EQ(seen.ioClass, expected.ioClass) << "thread " << tid;
        EXPECT_EQ(seen.nice, expected.nice) << "thread " << tid;
    }
    // The calling thread reads and writes at its own class again once the run is over.
    EXPECT_EQ(callerAfter.ioClass, callerBefore.ioClass);
    EXPECT_EQ(seenOf(testThread), normal);
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, RunPriorityByTrigger,
    ::testing::Values(TriggerCase{"Schedule", TaskRunEntry::kSchedule, true},
                      TriggerCase{"CatchUp", TaskRunEntry::kCatchUp, true},
                      TriggerCase{"Change", TaskRunEntry::kChange, true},
                      TriggerCase{"Drive", TaskRunEntry::kDrive, true},
                      TriggerCase{"RunNowOrTasksRun", TaskRunEntry::kManual, false},
                      TriggerCase{"WindowRunOrCopy", nullptr, false}),
    [](const ::testing::TestParamInfo<TriggerCase>& c) { return c.param.name; });

// A confined service may not change its priority: each refusal is counted, the run still
// copies everything, and its result carries one note.
class RefusedPriority final : public ThreadPriority {
  public:
    Result<void> setIoPriority(pid_t thread, int ioPriority) const override {
        if (ioClassOf(ioPriority) == kIoClassIdle) {
            ++refused;
        }
        return fail("cannot set the I/O priority of thread " + std::to_string(thread) +
                    ": Operation not permitted");
    }
    Result<void> setNice(pid_t, int) const override { return {}; }
    mutable std::atomic<int> refused{0};
};

TEST(RunPriorityTest, ABackgroundRunThatMayNotLowerItsPriorityCopiesAllWithOneNote) {
    test::TempTree tree;
    tree.write("src/a.txt", "a");
    tree.write("src/sub/b.txt", "b");
    test::FakeVolumes volumes;
    FileOps ops;
    RefusedPriority refused;
    const CopyEngine engine(volumes, ops, 3, &refused);
    const Selection s{tree.path("src"), tree.path("dst"), "*.*", true};
    std::optional<Result<RunResult>> run;
    std::thread([&] {
        run = engine.runCopy(s, nullptr, RunMode::Copy, RunOrigin::Background);
    }).join();
    ASSERT_TRUE(run && *run);
    EXPECT_TRUE((*run)->succeeded());
    EXPECT_EQ(tree.read("dst/sub/b.txt"), "b");
    // The calling thread, three workers and the thread that flushes and places the copies.
    EXPECT_EQ(refused.refused.load(), 5);
    EXPECT_TRUE((*run)->priorityFailure.starts_with("cannot set the I/O priority of thread "))
        << (*run)->priorityFailure;
}

TEST(RunPriorityTest, APersonsRunNeverTouchesThePriority) {
    RefusedPriority refused;
    {
        RunPriority priority(RunOrigin::Person, refused);
        priority.lowerThisThread();
        EXPECT_EQ(priority.failure(), "");
    }
    EXPECT_EQ(refused.refused.load(), 0);
}

} // namespace
} // namespace tavelin
