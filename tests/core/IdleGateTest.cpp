#include "core/copy/IdleGate.h"

#include "tests/core/FakeMonotonicClock.h"

#include <gtest/gtest.h>
#include <vector>

namespace tavelin {
namespace {

using std::chrono::milliseconds;
constexpr std::int64_t kKiB = 1 << 10;

// Reads over a span of time, at an even pace.
struct Reads {
    std::int64_t fromMs;
    std::int64_t toMs;
    std::int64_t bytes;
    bool ours;          // by the run itself
    std::int64_t lagMs; // the disk counts them this much later than the run does
};

// Disks whose counts follow the reads given, on a clock that moves only by the gate's sleeps
// and the test.
struct FakeDisks {
    explicit FakeDisks(std::vector<Reads> r) : reads(std::move(r)) {}
    std::int64_t upTo(const Reads& r, std::int64_t nowMs) const {
        if (nowMs <= r.fromMs) {
            return 0;
        }
        if (nowMs >= r.toMs) {
            return r.bytes;
        }
        return r.bytes * (nowMs - r.fromMs) / (r.toMs - r.fromMs);
    }
    DiskReads::Sample sample() const {
        const std::int64_t nowMs = (clock.now() - start).count();
        DiskReads::Sample s;
        for (const auto& r : reads) {
            s.disks += upTo(r, nowMs - r.lagMs);
            if (r.ours) {
                s.ours += upTo(r, nowMs);
            }
        }
        return s;
    }
    IdleGate gate(IdleGate::StopCheck stop = {}) {
        return IdleGate([this] { return sample(); },
                        [this] { return std::chrono::microseconds(clock.now()); },
                        [this](milliseconds ms) { clock.advance(ms); }, std::move(stop));
    }
    test::FakeMonotonicClock clock;
    milliseconds start = clock.now();
    std::vector<Reads> reads;
};

struct GateCase {
    const char* name;
    std::vector<Reads> reads;
    std::int64_t passAtMs; // when the run asks to go on
    std::int64_t waitedMs; // how long it is held
};

void PrintTo(const GateCase& c, std::ostream* os) {
    *os << c.name;
}

class IdleGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(IdleGateTest, HoldsTheRunWhileOthersRead) {
    const auto& c = GetParam();
    FakeDisks disks(c.reads);
    IdleGate gate = disks.gate();
    disks.clock.advance(milliseconds(c.passAtMs));
    const auto before = disks.clock.now();
    gate.pass();
    EXPECT_EQ((disks.clock.now() - before).count(), c.waitedMs);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, IdleGateTest,
    ::testing::Values(
        GateCase{"NobodyReads", {{0, 1000, 0, false, 0}}, 50, 0},
        GateCase{"OnlyTheRunReads", {{0, 1000, 500 << 20, true, 0}}, 500, 0},
        // Counted by the run as it asks for them, by the disk once they are done.
        GateCase{"TheRunsReadsReachTheDiskLater", {{0, 1000, 500 << 20, true, 30}}, 500, 0},
        GateCase{"AFewBytesByOthersAreNoise", {{0, 40, 16 * kKiB, false, 0}}, 50, 0},
        // Others read until 350 ms: looked at 50, then after each 100 ms of waiting; the
        // slice from 350 to 450 is the first quiet one.
        GateCase{"AnotherProgramReads", {{0, 350, 40 << 20, false, 0}}, 50, 400},
        // Looked at 50 and 150, both during the others' reads: quiet from 150 to 250.
        GateCase{"BothRead", {{0, 1000, 500 << 20, true, 0}, {0, 120, 4 << 20, false, 0}}, 50, 200},
        // A disk that is never quiet lets the run go on after the longest wait.
        GateCase{"AnotherProgramNeverStops", {{0, 100'000, 4000LL << 20, false, 0}}, 50, 2000},
        // Asked again before the least time between two looks: no look, no wait.
        GateCase{"LookedAtJustNow", {{0, 1000, 40 << 20, false, 0}}, 5, 0}),
    [](const ::testing::TestParamInfo<GateCase>& c) { return c.param.name; });

// After the longest wait the run goes on for a while before it looks again: on a disk that is
// never quiet it copies a twentieth of the time.
TEST(IdleGateStarvingTest, ADiskThatIsNeverQuietLetsTheRunGoOnAFewTimesAMinute) {
    FakeDisks disks({{0, 1'000'000, 40'000LL << 20, false, 0}});
    IdleGate gate = disks.gate();
    const auto start = disks.clock.now();
    disks.clock.advance(milliseconds(50));
    gate.pass();
    EXPECT_EQ(disks.clock.now() - start, milliseconds(2050));
    disks.clock.advance(milliseconds(60));
    gate.pass(); // within the time it may go on
    EXPECT_EQ(disks.clock.now() - start, milliseconds(2110));
    disks.clock.advance(milliseconds(60));
    gate.pass(); // looks again, and waits again
    EXPECT_EQ(disks.clock.now() - start, milliseconds(2170 + 2000));
}

// A run asked to stop does not wait for the disk to be quiet.
TEST(IdleGateStopTest, AStopEndsTheWaitWithinOneSlice) {
    FakeDisks disks({{0, 100'000, 4000LL << 20, false, 0}});
    bool stop = false;
    IdleGate gate = disks.gate([&] { return stop; });
    disks.clock.advance(milliseconds(50));
    stop = true;
    const auto before = disks.clock.now();
    gate.pass();
    EXPECT_LE(disks.clock.now() - before, IdleGate::kQuiet);
}

// Reads of the run counted where its disks do not show them (a network share) hide no more
// than a little of what others read later.
TEST(IdleGateElsewhereTest, ReadsOfTheRunFromElsewhereDoNotHideOthers) {
    FakeDisks disks({{0, 1000, 500 << 20, true, 0}});
    IdleGate gate = disks.gate();
    disks.clock.advance(milliseconds(1000));
    gate.pass();
    // The run's reads were not on these disks: take them off the disks' counts.
    disks.reads.push_back({0, 1000, -(500 << 20), false, 0});
    disks.reads.push_back({1000, 1200, 40 << 20, false, 0});
    disks.clock.advance(milliseconds(100));
    gate.pass(); // sees the disks fall behind the run's count
    disks.clock.advance(milliseconds(50));
    const auto before = disks.clock.now();
    gate.pass();
    EXPECT_GT(disks.clock.now() - before, milliseconds(0));
}

} // namespace
} // namespace tavelin
