#include "core/copy/DescriptorBudget.h"

#include "core/copy/FileOps.h"
#include "tests/core/CopyOnce.h"
#include "tests/core/TempTree.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>

namespace tavelin {
namespace {

using test::TempTree;

constexpr std::int64_t kT = 1'700'000'000;

// Lowers the soft limit on open files for the test, and puts it back.
class OpenFileLimit {
  public:
    explicit OpenFileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        struct rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;
    bool ok() const { return ok_; }

  private:
    struct rlimit saved_ {};
    bool ok_ = false;
};

TEST(DescriptorBudgetTest, GivesNoMoreThanItHasAndTakesBackWhatGoes) {
    DescriptorBudget budget(2);
    auto a = budget.take();
    auto b = budget.take();
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_FALSE(budget.take());
    {
        auto moved = std::move(a);
        EXPECT_FALSE(budget.take()); // a slot that moves is still one slot
    }
    EXPECT_TRUE(budget.take());
    EXPECT_EQ(budget.inUse(), 1u); // the slot just taken went at once
}

TEST(DescriptorBudgetTest, IsWhatTheLimitLeaves) {
    OpenFileLimit limit(700);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(DescriptorBudget::fromOpenFileLimit(1024, 640), 60u);
    EXPECT_EQ(DescriptorBudget::fromOpenFileLimit(10, 640), 10u);
    EXPECT_EQ(DescriptorBudget::fromOpenFileLimit(1024, 800), 0u);
}

// Temporaries waiting for their flush hold descriptors: under a low limit on open files, a
// run of many fresh files in many folders still copies every one of them.
TEST(DescriptorBudgetTest, ARunUnderALowOpenFileLimitCopiesEverything) {
    TempTree tree;
    constexpr int kFolders = 30;
    constexpr int kFiles = 50;
    for (int d = 0; d < kFolders; ++d) {
        for (int f = 0; f < kFiles; ++f) {
            tree.write("src/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt",
                       "file " + std::to_string(f) + " of " + std::to_string(d), kT);
        }
    }
    OpenFileLimit limit(700);
    ASSERT_TRUE(limit.ok());
    FileOps ops;
    const auto r = test::copyOnce({tree.path("src"), tree.path("dst"), "*", true}, ops);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->failures.empty()) << r->failures.front().reason;
    EXPECT_EQ(r->counters.filesCopied, kFolders * kFiles);
    EXPECT_EQ(tree.read("dst/d29/f49.txt"), "file 49 of 29");
}

} // namespace
} // namespace tavelin
