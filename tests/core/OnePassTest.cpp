/*
 * Checks that a copy run reports the same totals whether an observer asks for a count before
 * copying or the engine adds them up as it goes, in both real and dry runs. Each case builds one
 * small tree with a new, an unchanged, an older, an unmatched and a blocked file. It runs
 * CopyEngine::runCopy once with the "*.txt" pattern, then compares the totals, the looked-at count
 * and the failures. Real runs also check the copied count and the replaced content.
 */
#include "core/copy/CopyEngine.h"
#include "core/copy/FileOps.h"
#include "core/copy/RunObserver.h"
#include "tests/core/FakeVolumes.h"
#include "tests/core/TempTree.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

// One shared modification time, so that same.txt has an equal time on both sides; older.txt at the
// destination is set 100 seconds earlier.
constexpr std::int64_t kT = 1'700'000'000;

// Keeps the totals if they are delivered; wantsTotalsFirst returns the constructor flag, so only
// the observer with bars asks for a count before the copy.
class TotalsObserver final : public RunObserver {
  public:
    explicit TotalsObserver(bool bars) : bars_(bars) {}
    void surveyFinished(const SurveyTotals& totals) override { counted = totals; }
    bool wantsTotalsFirst() const override { return bars_; }

    // Stays empty unless surveyFinished was called.
    std::optional<SurveyTotals> counted;

  private:
    bool bars_;
};

struct PassCase {
    const char* name;
    int observer; // 0: none; 1: shows no bars; 2: shows bars
    bool dryRun;
};

void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

class OnePassTest : public ::testing::TestWithParam<PassCase> {};

// Whether the run counts first or adds up on the way, its totals are the same: every matching
// file looked at (copied, unchanged or failed), every sub-folder entered, their bytes.
TEST_P(OnePassTest, TotalsAreTheSameWithOrWithoutACountFirst) {
    const auto& c = GetParam();
    TempTree tree;
    tree.write("src/new.txt", "12345", kT);
    tree.write("src/same.txt", "abc", kT);
    tree.write("dst/same.txt", "abc", kT);
    tree.write("src/sub/deep/older.txt", "1234567", kT);
    tree.write("dst/sub/deep/older.txt", "old", kT - 100);
    tree.write("src/sub/skipped.bin", "not matched", kT);
    // A folder stands at the place blocked.txt would go, so its copy fails but is still counted as
    // looked at.
    tree.mkdir("dst/sub/blocked.txt"); // a folder in the way: looked at, fails
    tree.write("src/sub/blocked.txt", "xy", kT);
    test::FakeVolumes volumes;
    FileOps ops;
    const CopyEngine engine(volumes, ops);
    // Optional, so the case without an observer can pass nullptr to runCopy.
    std::optional<TotalsObserver> observer;
    if (c.observer != 0) {
        observer.emplace(c.observer == 2);
    }
    const auto r =
        engine.runCopy({tree.path("src"), tree.path("dst"), "*.txt", true},
                       observer ? &*observer : nullptr, c.dryRun ? RunMode::DryRun : RunMode::Copy);
    ASSERT_TRUE(r.has_value());
    // Four matching files (new, same, older, blocked), two sub-folders (sub and sub/deep) and
    // 5+3+7+2 = 17 bytes; skipped.bin does not match "*.txt", so its 11 bytes are not counted.
    EXPECT_EQ(r->totals, (SurveyTotals{4, 2, 5 + 3 + 7 + 2}));
    EXPECT_EQ(r->counters.filesLooked, 4);
    EXPECT_EQ(r->failures.size(), 1u);
    if (observer) {
        // Only bars get the totals before the copy.
        EXPECT_EQ(observer->counted.has_value(), c.observer == 2);
    }
    if (!c.dryRun) {
        // Only new.txt and older.txt are copied: same.txt is unchanged and blocked.txt fails.
        EXPECT_EQ(r->counters.filesCopied, 2);
        EXPECT_EQ(tree.read("dst/sub/deep/older.txt"), "1234567");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OnePassTest,
                         ::testing::Values(PassCase{"noObserver", 0, false},
                                           PassCase{"observerWithoutBars", 1, false},
                                           PassCase{"barsCountFirst", 2, false},
                                           PassCase{"dryRunWithoutBars", 1, true},
                                           PassCase{"dryRunWithBars", 2, true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
