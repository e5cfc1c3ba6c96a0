#include "core/copy/RatePacer.h"

#include "tests/core/FakeMonotonicClock.h"
#include "tests/core/TempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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

} // namespace
} // namespace tavelin
