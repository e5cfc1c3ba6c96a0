#include "core/copy/CopyEngine.h"
#include "core/copy/FileOps.h"
#include "core/copy/KeptVersions.h"
#include "tests/core/CopyOnce.h"
#include "tests/core/LoopMount.h"
#include "tests/core/TempTree.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

constexpr std::int64_t kContent = 1'714'557'300; // 2024-05-01: old content, replaced today

// An exFAT image mounted through FUSE (exfat-fuse): no second names (linkat EPERM), no
// no-replace rename and no exchange (EINVAL), a change time that is the modification time.
class FuseExfat {
  public:
    explicit FuseExfat(const TempTree& tree) : mountPoint_(tree.path("mnt")) {
        const std::string image = tree.path("exfat.img");
        if (::geteuid() != 0) {
            problem_ = "mounting an exFAT image needs root";
            return;
        }
        if (!test::shell("{ command -v mkfs.exfat && command -v mount.exfat-fuse; }")) {
            problem_ = "exfatprogs or exfat-fuse is not installed (scripts/install-deps)";
            return;
        }
        if (!test::shell("truncate -s 64M '" + image + "' && mkfs.exfat '" + image + "'")) {
            problem_ = "cannot make the exFAT image";
            return;
        }
        FILE* p = ::popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r");
        char line[256] = {};
        if (p == nullptr || std::fgets(line, sizeof line, p) == nullptr) {
            if (p != nullptr) {
                ::pclose(p);
            }
            problem_ = "the kernel gives no loop device here";
            return;
        }
        ::pclose(p);
        device_ = line;
        device_.erase(device_.find_last_not_of('\n') + 1);
        ::mkdir(mountPoint_.c_str(), 0755);
        if (!test::shell("mount.exfat-fuse '" + device_ + "' '" + mountPoint_ + "'")) {
            problem_ = "FUSE mounts are refused here (no /dev/fuse?)";
            return;
        }
        mounted_ = true;
    }
    ~FuseExfat() {
        if (mounted_) {
            test::shell("umount '" + mountPoint_ + "'");
        }
        if (!device_.empty()) {
            test::shell("losetup -d '" + device_ + "'");
        }
    }
    FuseExfat(const FuseExfat&) = delete;
    FuseExfat& operator=(const FuseExfat&) = delete;
    const std::string& problem() const { return problem_; }

  private:
    std::string mountPoint_;
    std::string device_;
    std::string problem_;
    bool mounted_ = false;
};

class LaterOps final : public FileOps {
  public:
    explicit LaterOps(std::int64_t ahead) : ahead_(ahead) {}
    std::int64_t now() override { return FileOps::now() + ahead_; }

  private:
    std::int64_t ahead_;
};

std::string stamp(std::int64_t t) {
    return KeptVersions::versionName("", static_cast<std::time_t>(t)).substr(1);
}

struct ExfatCase {
    const char* name;
    std::int64_t clockAhead; // of the second run
    bool versionStays;
};

class FuseExfatTest : public ::testing::TestWithParam<ExfatCase> {};

// Replacing keeps the old file (moved, as there are no second names), and its age counts from
// when it was kept (from the record), never from its content's time, which is all the change
// time tells here. A version with no record (an older build's) is never pruned here.
TEST_P(FuseExfatTest, ReplacedFilesAreKeptAndAgedByTheirKeptTime) {
    const auto& c = GetParam();
    TempTree tree;
    FuseExfat exfat(tree);
    if (!exfat.problem().empty()) {
        GTEST_SKIP() << exfat.problem();
    }
    tree.write("src/doc.txt", "new", kContent + 3600);
    tree.write("mnt/doc.txt", "old", kContent);
    tree.write("mnt/.tavelin-versions/notes 2024-01-01 120000.txt", "by an older build", kContent);
    FileOps ops;
    const Selection selection{tree.path("src"), tree.path("mnt"), "*", false, false, true, 30};
    auto r = test::copyOnce(selection, ops);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->succeeded()) << (r->failures.empty() ? "" : r->failures[0].reason);
    EXPECT_EQ(tree.read("mnt/doc.txt"), "new");
    const std::string kept = "mnt/.tavelin-versions/doc " + stamp(kContent) + ".txt";
    EXPECT_EQ(tree.read(kept), "old");

    // Again later: nothing to copy, only the pruning.
    LaterOps later(c.clockAhead);
    r = test::copyOnce(selection, later);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->succeeded());
    EXPECT_EQ(tree.exists(kept), c.versionStays);
    EXPECT_TRUE(tree.exists("mnt/.tavelin-versions/notes 2024-01-01 120000.txt"));
    EXPECT_EQ(tree.list("mnt"), ".tavelin-versions doc.txt"); // no temporary left
}

INSTANTIATE_TEST_SUITE_P(Table, FuseExfatTest,
                         ::testing::Values(ExfatCase{"aDayLater", 86400, true},
                                           ExfatCase{"thirtyOneDaysLater", 31 * 86400, false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
