#include "core/copy/RatePacer.h"

#include "tests/core/FakeMonotonicClock.h"
#include "tests/core/TempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace tavelin {
namespace {

using std::chrono::milliseconds;
constexpr std::int64_t kMiB = 1 << 20;

// A pacer whose waits move a clock that stands still otherwise: the time a run would take
// is the time the clock has moved.
struct PacedRun {
    explicit PacedRun(std::int64_t rate, RatePacer::StopCheck stop = {})
        : pacer(
              rate, [this] { return std::chrono::microseconds(clock.now()); },
              [this](milliseconds ms) { clock.advance(ms), sleeps.push_back(ms); },
              std::move(stop)) {}

    milliseconds elapsed() const { return clock.now() - start; }

    test::FakeMonotonicClock clock;
    milliseconds start = clock.now();
    std::vector<milliseconds> sleeps;
    RatePacer pacer;
};

struct PaceCase {
    const char* name;
    std::int64_t rate;
    std::vector<std::int64_t> pieces; // bytes written, one after the other
    milliseconds expected;            // how long they take at the rate
};

void PrintTo(const PaceCase& c, std::ostream* os) {
    *os << c.name;
}

class RatePacerTest : public ::testing::TestWithParam<PaceCase> {};

// Written at once, the pieces are held to the rate in total, however they are cut.
TEST_P(RatePacerTest, WritesTakeTheirBytesOverTheRate) {
    const auto& c = GetParam();
    PacedRun run(c.rate);
    std::int64_t offset = 0;
    for (const auto piece : c.pieces) {
        run.pacer.wrote(-1, offset, offset + piece);
        offset += piece;
    }
    EXPECT_EQ(run.elapsed(), c.expected);
    for (const auto& s : run.sleeps) {
        EXPECT_LE(s, RatePacer::kSlice); // a stop is heard between two slices
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, RatePacerTest,
    ::testing::Values(
        PaceCase{"OneLargeFile", 5 * kMiB, {10 * kMiB}, milliseconds(2000)},
        PaceCase{"ManySmallFiles", 512 * 1024, std::vector<std::int64_t>(64, 16 * 1024),
                 milliseconds(2000)},
        PaceCase{"ChunksOfAFile", kMiB, {kMiB / 4, kMiB / 4, kMiB / 2}, milliseconds(1000)},
        PaceCase{"NothingWritten", kMiB, {0}, milliseconds(0)}),
    [](const ::testing::TestParamInfo<PaceCase>& c) { return c.param.name; });

// Time spent not writing (reading, judging files) is not saved up for a burst later.
TEST(RatePacerIdleTest, AnIdleSpellGivesNoBurstAfterIt) {
    PacedRun run(kMiB);
    run.clock.advance(milliseconds(10'000));
    const auto before = run.clock.now();
    run.pacer.wrote(-1, 0, 2 * kMiB);
    EXPECT_EQ(run.clock.now() - before, milliseconds(2000));
}

// A run asked to stop does not wait out its rate.
TEST(RatePacerStopTest, AStopEndsTheWaitWithinOneSlice) {
    bool stop = false;
    PacedRun run(kMiB, [&stop] { return stop; });
    run.pacer.wrote(-1, 0, kMiB / 2);
    EXPECT_EQ(run.elapsed(), milliseconds(500));
    stop = true;
    run.pacer.wrote(-1, kMiB / 2, 100 * kMiB);
    EXPECT_EQ(run.elapsed(), milliseconds(500));
}

// The writeback is started on a real file, and a file system that cannot start it still paces.
TEST(RatePacerFileTest, StartsWritebackOfARealFileAndPacesItsBytes) {
    test::TempTree tree;
    tree.write("f", std::string(256 * 1024, 'x'));
    const int fd = ::open(tree.path("f").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    PacedRun run(kMiB);
    run.pacer.wrote(fd, 0, 256 * 1024);
    ::close(fd);
    EXPECT_EQ(run.elapsed(), milliseconds(250));
    EXPECT_EQ(tree.read("f"), std::string(256 * 1024, 'x'));
}

struct LimitsCase {
    const char* name;
    RunOrigin origin;
    RunMode mode;
    std::int64_t rate;
    std::optional<RatePacer::Limits> expected;
};

void PrintTo(const LimitsCase& c, std::ostream* os) {
    *os << c.name;
}

class RatePacerLimitsTest : public ::testing::TestWithParam<LimitsCase> {};

// A background run gives way to others' reads, a rate holds any run that writes; a dry run and a
// person's run without a rate are not held at all.
TEST_P(RatePacerLimitsTest, WhatARunIsHeldTo) {
    const auto& c = GetParam();
    EXPECT_EQ(RatePacer::limitsFor(c.origin, c.mode, c.rate), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RatePacerLimitsTest,
    ::testing::Values(LimitsCase{"Background", RunOrigin::Background, RunMode::Copy, 0,
                                 RatePacer::Limits{0, true}},
                      LimitsCase{"BackgroundWithARate", RunOrigin::Background, RunMode::Copy,
                                 5 * kMiB, RatePacer::Limits{5 * kMiB, true}},
                      LimitsCase{"PersonWithARate", RunOrigin::Person, RunMode::Copy, 5 * kMiB,
                                 RatePacer::Limits{5 * kMiB, false}},
                      LimitsCase{"Person", RunOrigin::Person, RunMode::Copy, 0, std::nullopt},
                      LimitsCase{"BackgroundDryRun", RunOrigin::Background, RunMode::DryRun,
                                 5 * kMiB, std::nullopt}),
    [](const ::testing::TestParamInfo<LimitsCase>& c) { return c.param.name; });

// A background run's writer is held after its piece while another program reads from the
// disks, and not at all while none does; without a rate nothing else holds it.
TEST(RatePacerIdleDisksTest, ABackgroundRunWaitsWhileOthersRead) {
    test::FakeMonotonicClock clock;
    std::int64_t othersRead = 0;
    RatePacer pacer(
        RatePacer::Limits{0, true}, [&clock] { return std::chrono::microseconds(clock.now()); },
        [&clock, &othersRead](milliseconds ms) {
            clock.advance(ms);
            othersRead += othersRead < (8 << 20) ? (4 << 20) : 0; // reads for a while, then stops
        },
        {},
        [&othersRead] {
            return DiskReads::Sample{othersRead, 0};
        });
    ASSERT_TRUE(pacer.waitsForIdleDisks());
    const auto start = clock.now();
    clock.advance(milliseconds(20));
    pacer.wrote(-1, 0, 64 * kMiB);
    EXPECT_EQ(clock.now() - start, milliseconds(20)); // nobody else read
    othersRead = 1 << 20;
    clock.advance(milliseconds(20));
    pacer.wrote(-1, 64 * kMiB, 65 * kMiB);
    // Reads at 40 and during the next 100 ms slices up to 8 MiB; the third slice is quiet.
    EXPECT_EQ(clock.now() - start, milliseconds(40 + 300));
}

} // namespace
} // namespace tavelin
