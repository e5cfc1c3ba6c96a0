/*
 * Runs the verifier over trees first copied by copyOnce, in which a copy may then get one byte
 * changed while its size and times stay, so that only a comparison of contents can find it. The
 * parameterized cases cover finding such a byte, repairing it with and without kept versions, and
 * sources newer than their copies, which are counted as not compared. A fixture test then checks
 * that recordHistoryOnly adds rows to a task's history while leaving the task's record and its
 * waiting for a drive as they were.
 */
#include "core/copy/FileOps.h"
#include "core/restore/Verifier.h"
#include "core/restore/VersionCatalog.h"
#include "core/tasks/TaskRunner.h"
#include "tests/core/CopyOnce.h"
#include "tests/core/FakeVolumes.h"
#include "tests/core/MarkedFiles.h"
#include "tests/core/TaskFixture.h"
#include "tests/core/TempTree.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

// One fixed modification time, in seconds, for sources and copies alike.
constexpr std::int64_t kT1 = 1'700'000'000;

// Turns one byte of a copy into another, keeping its size and time: the copy rule still calls
// it up to date.
void flipByte(const TempTree& tree, const std::string& relative) {
    const std::string path = tree.path(relative);
    struct stat st {};
    // The times are read first so that they can be put back after the write.
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    char c = 0;
    // Byte at offset 1, so the file needs at least two bytes; XOR 0x20 swaps ASCII case, e.g. the
    // 'l' of "alpha" becomes 'L', which gives the "aLpha" the repair case looks for.
    ASSERT_EQ(::pread(fd, &c, 1, 1), 1);
    c = static_cast<char>(c ^ 0x20);
    ASSERT_EQ(::pwrite(fd, &c, 1, 1), 1);
    // futimens puts back the access and modification times read above, undoing the change the
    // pwrite made to them.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
    ::close(fd);
}

void copied(TempTree& tree) {
    tree.write("src/a.txt", "alpha", kT1);
    // 3 << 20 is 3,145,728 bytes.
    tree.write("src/sub/b.txt", std::string(3 << 20, 'b'), kT1); // more than one chunk
    FileOps ops;
    // The same source, destination, pattern and final flag as the selection verify uses below.
    ASSERT_TRUE(test::copyOnce({tree.path("src"), tree.path("dst"), "*", true}, ops).has_value());
}

struct VerifyCase {
    const char* name;
    std::function<void(TempTree&)> setup;
    bool repair;
    bool keepVersions;
    // equal, not compared, repaired
    std::array<std::int64_t, 3> counts;
    // Paths relative to the tree's root, e.g. "dst/sub/b.txt".
    std::vector<std::string> differences; // below the tree
    std::function<void(const TempTree&)> check;
};

void PrintTo(const VerifyCase& c, std::ostream* os) {
    *os << c.name;
}

class VerifierTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifierTest, ComparesUpToDateCopiesWithTheirSources) {
    const auto& c = GetParam();
    TempTree tree;
    c.setup(tree);
    const test::FakeVolumes volumes;
    FileOps ops;
    Selection selection{tree.path("src"), tree.path("dst"), "*", true};
    selection.keepVersions = c.keepVersions;
    // The third argument is the case's repair flag.
    const auto r = Verifier(volumes, ops).verify(selection, nullptr, c.repair);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    const std::array<std::int64_t, 3> counts = {r->equal, r->notCompared, r->repaired};
    EXPECT_EQ(counts, c.counts);
    std::vector<std::string> differences;
    for (const auto& d : r->differences) {
        EXPECT_EQ(d.reason, "differs from its source");
        // Reported paths are absolute; cutting the root and its slash gives the relative form the
        // cases list.
        differences.push_back(d.path.substr(tree.root().size() + 1));
    }
    EXPECT_EQ(differences, c.differences);
    // gtest evaluates the streamed message only on failure, that is when failures is not empty, so
    // failures[0] exists then.
    EXPECT_TRUE(r->failures.empty()) << r->failures[0].reason;
    // After verifying or repairing, no file in the destination may be left marked.
    EXPECT_EQ(test::markedFiles(tree.path("dst")), std::vector<std::string>{});
    c.check(tree);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, VerifierTest,
    ::testing::Values(
        VerifyCase{"EqualCopies", copied, false, false, {2, 0, 0}, {}, [](const TempTree&) {}},
        VerifyCase{"AFlippedByteIsFound",
                   [](TempTree& tree) {
                       copied(tree);
                       flipByte(tree, "dst/sub/b.txt");
                   },
                   false,
                   false,
                   {1, 0, 0},
                   {"dst/sub/b.txt"},
                   [](const TempTree& tree) {
                       EXPECT_NE(tree.read("dst/sub/b.txt"), tree.read("src/sub/b.txt"));
                   }},
        VerifyCase{"ARepairKeepsTheDamagedCopyAsAVersion",
                   [](TempTree& tree) {
                       copied(tree);
                       flipByte(tree, "dst/a.txt");
                   },
                   true,
                   true,
                   {1, 0, 1},
                   {"dst/a.txt"},
                   [](const TempTree& tree) {
                       EXPECT_EQ(tree.read("dst/a.txt"), "alpha");
                       EXPECT_EQ(tree.mtime("dst/a.txt"), kT1);
                       // Two entries: the restored current file and, at index 1, the damaged copy
                       // kept as a version.
                       const auto copies = VersionCatalog::list(tree.path("dst"), "a.txt");
                       ASSERT_EQ(copies->size(), 2u);
                       EXPECT_FALSE((*copies)[1].current);
                       EXPECT_EQ(test::fileBytes((*copies)[1].stored), "aLpha");
                       // The record in the versions folder names the file between a tab and a
                       // newline.
                       EXPECT_NE(
                           tree.read("dst/.tavelin-versions/.tavelin-record").find("\ta.txt\n"),
                           std::string::npos);
                   }},
        VerifyCase{"ARepairWithoutVersionsReplacesTheCopy",
                   [](TempTree& tree) {
                       copied(tree);
                       flipByte(tree, "dst/a.txt");
                   },
                   true,
                   false,
                   {1, 0, 1},
                   {"dst/a.txt"},
                   [](const TempTree& tree) {
                       EXPECT_EQ(tree.read("dst/a.txt"), "alpha");
                       EXPECT_FALSE(tree.exists("dst/.tavelin-versions"));
                       // list shows hidden names too, so this also proves that no versions folder
                       // or temporary is left.
                       EXPECT_EQ(tree.list("dst"), "a.txt sub"); // no temporary left
                   }},
        VerifyCase{"ACopyThatIsNotUpToDateIsTheCopysBusiness",
                   [](TempTree& tree) {
                       copied(tree);
                       // a.txt now is newer than its copy and new.txt has no copy, which makes the
                       // two not compared; only b.txt is compared, and even with repair on a.txt
                       // keeps its old content.
                       tree.write("src/a.txt", "alpha2", kT1 + 60);
                       tree.write("src/new.txt", "new", kT1);
                   },
                   true,
                   false,
                   {1, 2, 0},
                   {},
                   [](const TempTree& tree) { EXPECT_EQ(tree.read("dst/a.txt"), "alpha"); }}),
    [](const auto& param) { return std::string(param.param.name); });

class HistoryOnlyTest : public test::TaskFixture {};

// Restores and verifications add a row to the task's history and change nothing else of it.
TEST_F(HistoryOnlyTest, ARowOfItsOwnAndTheTaskAsItWas) {
    addTask("stick", "docs");
    // The task's own run found its drive absent: it waits for the drive.
    TaskRunOutcome absent;
    absent.status = TaskStatus::Failed;
    absent.driveAbsent = true;
    absent.firstFailure = TaskRunner::kDriveAbsent;
    const TaskRunEntry own = TaskRunner::entryFor(absent, TaskRunEntry::kManual, clock.instant());
    ASSERT_TRUE(
        store->recordTaskRun("stick", TaskStatus::Failed, clock.instant(), std::nullopt, {}, &own));
    // The task's record as it stood before the two history-only rows.
    const TaskRecord before = **store->findTask("stick");
    ASSERT_EQ(store->waitingForDrive(), std::vector<std::string>{"stick"});

    // Restore is recorded first, then verify, both 60 to 70 seconds after the clock's instant.
    for (const char* trigger : {TaskRunEntry::kRestore, TaskRunEntry::kVerify}) {
        TaskRunEntry entry;
        entry.task_name = "stick";
        entry.trigger = trigger;
        entry.started = clock.instant().addSeconds(60);
        entry.ended = clock.instant().addSeconds(70);
        entry.status = TaskStatus::Ok;
        entry.scanned = 4;
        entry.copied = 3;
        entry.errors.push_back({"/dst/a.txt", "differs from its source"});
        entry.failed = 1;
        ASSERT_EQ(store->recordHistoryOnly(entry), true);
    }
    EXPECT_EQ(**store->findTask("stick"), before);
    EXPECT_EQ(store->waitingForDrive(), std::vector<std::string>{"stick"});
    // History comes newest first, so the verify row is at index 0 and the task's own failed run is
    // at index 2.
    const auto runs = *store->history("stick", 10);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].trigger, "verify");
    EXPECT_EQ(runs[1].trigger, "restore");
    EXPECT_EQ(runs[1].copied, 3);
    ASSERT_EQ(runs[1].errors.size(), 1u);
    EXPECT_EQ(runs[1].errors[0].reason, "differs from its source");

    TaskRunEntry unknown;
    unknown.task_name = "no such task";
    unknown.trigger = TaskRunEntry::kRestore;
    // A task name that is not in the store makes the call return false.
    EXPECT_EQ(store->recordHistoryOnly(unknown), false);
}

} // namespace
} // namespace tavelin
