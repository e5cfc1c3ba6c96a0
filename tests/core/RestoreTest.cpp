/*
 * Tests restoring from a destination that keeps replaced versions. Trees are built by running the
 * copy repeatedly over changing sources. VersionCatalog::list lists every current and kept copy.
 * RestoreChoice::choose picks one copy a path at or before a time. RestoreRun::run writes the
 * chosen copies into a target, leaving equal files alone and putting differing ones beside. The
 * tests call these three in that order, check the counts and the files, and check that no marked
 * temporary is left in the target.
 */
#include "core/copy/FileOps.h"
#include "core/copy/KeptVersions.h"
#include "core/copy/RunObserver.h"
#include "core/restore/RestoreChoice.h"
#include "core/restore/RestoreRun.h"
#include "core/restore/VersionCatalog.h"
#include "tests/core/CopyOnce.h"
#include "tests/core/MarkedFiles.h"
#include "tests/core/TempTree.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

// kT2 and kT3 are one and two days after kT1; render shows times as whole days after kT1.
constexpr std::int64_t kT1 = 1'700'000'000;
constexpr std::int64_t kT2 = kT1 + 86'400;
constexpr std::int64_t kT3 = kT1 + 2 * 86'400;
constexpr std::int64_t kDay = 86'400;

// Each call is one copy run from src to dst; the tests after it read the kept versions it leaves
// in dst. The ASSERT inside it returns from this helper only, not from the calling test.
void copyKeeping(TempTree& tree) {
    FileOps ops;
    ASSERT_TRUE(test::copyOnce({tree.path("src"), tree.path("dst"), "*", true, false, true, 0}, ops)
                    .has_value());
}

// docs/a.txt copied in three versions (T1, T2, T3; the first two kept), docs/b.txt once.
void threeVersions(TempTree& tree) {
    // Each new a.txt is larger ("one", "two!", "three") and newer, so each run replaces the
    // current copy and keeps the one before; b.txt never changes after the first run.
    tree.write("src/docs/b.txt", "bee", kT1);
    tree.write("src/docs/a.txt", "one", kT1);
    copyKeeping(tree);
    tree.write("src/docs/a.txt", "two!", kT2);
    copyKeeping(tree);
    tree.write("src/docs/a.txt", "three", kT3);
    copyKeeping(tree);
}

// Two versions of one second: the user's edits of the copy that kept the source's time.
void twoInOneSecond(TempTree& tree) {
    // The source at kT2 is newer than the destination's "first" at kT1, so the run replaces it and
    // keeps "first".
    tree.write("src/a.txt", "source", kT2);
    tree.write("dst/a.txt", "first", kT1);
    copyKeeping(tree);
    // Rewriting the copy with kT1 makes it older than the source again, so the second run keeps
    // "second" with the same second as "first".
    tree.write("dst/a.txt", "second", kT1);
    copyKeeping(tree);
}

// One line per copy: path, current or kept, modification in days after T1, size, and what
// its stored file holds.
std::string render(const std::vector<KeptCopy>& copies) {
    // The suffix marks a copy that is neither current nor has its kept flag set; no expected
    // listing below contains it.
    std::string out;
    for (const auto& c : copies) {
        // Days are (modified − kT1) / kDay in whole days, e.g. a copy at kT3 shows 2.
        out += c.path + (c.current ? " current " : " kept ") +
               std::to_string((c.modified.tv_sec - kT1) / kDay) + " " + std::to_string(c.size) +
               " " + test::fileBytes(c.stored) + (c.current || c.kept ? "" : " (no kept time)") +
               "\n";
    }
    return out;
}

struct CatalogCase {
    const char* name;
    std::function<void(TempTree&)> setup;
    std::string scope;
    std::string expected;
};

void PrintTo(const CatalogCase& c, std::ostream* os) {
    *os << c.name;
}

class VersionCatalogTest : public ::testing::TestWithParam<CatalogCase> {};

TEST_P(VersionCatalogTest, ListsEveryCopyNewestFirst) {
    const auto& c = GetParam();
    TempTree tree;
    c.setup(tree);
    // An empty scope lists the whole destination; a path lists only the copies of that path.
    const auto copies = VersionCatalog::list(tree.path("dst"), c.scope);
    ASSERT_TRUE(copies.has_value()) << copies.error().message;
    EXPECT_EQ(render(*copies), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, VersionCatalogTest,
    ::testing::Values(CatalogCase{"ThreeVersionsOfOneFile", threeVersions, "",
                                  "docs/a.txt current 2 5 three\n"
                                  "docs/a.txt kept 1 4 two!\n"
                                  "docs/a.txt kept 0 3 one\n"
                                  "docs/b.txt current 0 3 bee\n"},
                      CatalogCase{"AFileInScopeLeavesItsNeighboursOut", threeVersions, "docs/b.txt",
                                  "docs/b.txt current 0 3 bee\n"},
                      CatalogCase{"TwoVersionsKeptInOneSecondBothListed", twoInOneSecond, "a.txt",
                                  "a.txt current 1 6 source\n"
                                  "a.txt kept 0 6 second\n"
                                  "a.txt kept 0 5 first\n"},
                      CatalogCase{
                          "VersionsOfAnOlderBuildReadFromTheirNames",
                          [](TempTree& tree) {
                              // With the versions folder's record removed, the listing must stay
                              // the same, read from the version names alone.
                              twoInOneSecond(tree);
                              ::unlink(tree.path("dst/.tavelin-versions/.tavelin-record").c_str());
                          },
                          "",
                          "a.txt current 1 6 source\n"
                          "a.txt kept 0 6 second\n"
                          "a.txt kept 0 5 first\n"},
                      CatalogCase{"AFileGoneFromTheDestinationIsListedFromItsVersions",
                                  [](TempTree& tree) {
                                      // With the current copy gone, the path is still listed, from
                                      // its kept versions only.
                                      threeVersions(tree);
                                      ::unlink(tree.path("dst/docs/a.txt").c_str());
                                      ::unlink(tree.path("src/docs/a.txt").c_str());
                                  },
                                  "docs/a.txt",
                                  "docs/a.txt kept 1 4 two!\n"
                                  "docs/a.txt kept 0 3 one\n"},
                      CatalogCase{"NoVersionsFolderListsTheCurrentCopies",
                                  [](TempTree& tree) {
                                      tree.write("dst/x/y.txt", "why", kT1);
                                      // A name in the temporaries' form at the destination's top
                                      // is left out of the listing.
                                      tree.write("dst/.tvl~0000000100000001", "temp", kT1);
                                  },
                                  "", "x/y.txt current 0 3 why\n"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(VersionCatalogTest, OriginalNamesComeFromVersionNames) {
    // The stamp and any " (n)" counter are removed; they sit before the last extension, so "a.tar
    // … .gz" becomes "a.tar.gz".
    EXPECT_EQ(VersionCatalog::originalName("report 2026-12-11 101500.txt"), "report.txt");
    EXPECT_EQ(VersionCatalog::originalName("report 2026-12-11 101500 (2).txt"), "report.txt");
    EXPECT_EQ(VersionCatalog::originalName("Makefile 2026-12-11 101500"), "Makefile");
    EXPECT_EQ(VersionCatalog::originalName("a.tar 2026-12-11 101500.gz"), "a.tar.gz");
    // A name without a stamp comes back unchanged.
    EXPECT_EQ(VersionCatalog::originalName("plain.txt"), "plain.txt");
}

// The stored name is built from the time and kind, so the test can tell from its output which copy
// was chosen.
KeptCopy copyAt(std::int64_t modified, bool current, const char* path = "a.txt") {
    KeptCopy c;
    c.path = path;
    c.current = current;
    c.modified.tv_sec = modified;
    c.stored = std::to_string(modified) + (current ? "-current" : "-kept");
    return c;
}

struct ChoiceCase {
    const char* name;
    std::vector<KeptCopy> copies;
    // nullopt asks for the newest copy without a time limit.
    std::optional<std::int64_t> asOf;
    std::string chosen; // stored names, one a line
    // Paths that have no copy at or before the time.
    std::vector<std::string> noCopy = {};
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class RestoreChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RestoreChoiceTest, TakesTheNewestCopyAtOrBeforeTheTime) {
    const auto& c = GetParam();
    const auto choice = RestoreChoice::choose(c.copies, c.asOf);
    std::string chosen;
    for (const auto& k : choice.chosen) {
        chosen += k.stored + "\n";
    }
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(choice.noCopyBefore, c.noCopy);
}

// Listed newest first, the order VersionCatalog::list gives.
const std::vector<KeptCopy> kThree = {copyAt(kT3, true), copyAt(kT2, false), copyAt(kT1, false)};

INSTANTIATE_TEST_SUITE_P(
    Times, RestoreChoiceTest,
    ::testing::Values(
        ChoiceCase{"BetweenTwoVersionsTheOlder", kThree, kT2 - 1, std::to_string(kT1) + "-kept\n"},
        ChoiceCase{"ExactlyOnAVersionsTime", kThree, kT2, std::to_string(kT2) + "-kept\n"},
        ChoiceCase{"AfterEveryCopyTheCurrent", kThree, kT3 + 5, std::to_string(kT3) + "-current\n"},
        ChoiceCase{"BeforeEveryCopyLeftOutAndCounted", kThree, kT1 - 1, "", {"a.txt"}},
        ChoiceCase{"NoTimeTheCurrentCopy", kThree, std::nullopt,
                   std::to_string(kT3) + "-current\n"},
        ChoiceCase{"NoTimeAndNoCurrentCopyTheNewestKept",
                   {copyAt(kT1, false), copyAt(kT2, false)},
                   std::nullopt,
                   std::to_string(kT2) + "-kept\n"},
        ChoiceCase{"OfOneTimeTheCurrentCopyWins",
                   {copyAt(kT2, true), copyAt(kT2, false)},
                   kT2,
                   std::to_string(kT2) + "-current\n"},
        ChoiceCase{"EachFileOnItsOwn",
                   {copyAt(kT1, true, "a.txt"), copyAt(kT3, true, "b.txt")},
                   kT2,
                   std::to_string(kT1) + "-current\n",
                   {"b.txt"}}),
    [](const auto& param) { return std::string(param.param.name); });

// Stops the restore once the first file is done.
class StopAfterFirst final : public RunObserver {
  public:
    // The first finished file sets the flag; stopRequested then asks the run to stop.
    void fileDone(const RunProgress&) override { done_ = true; }
    bool stopRequested() const override { return done_; }

  private:
    bool done_ = false;
};

std::string stampOf(std::int64_t t) {
    // Builds a version name for an empty file name and drops its first character, leaving the
    // stamp as it appears in beside names.
    return KeptVersions::versionName("", static_cast<std::time_t>(t)).substr(1);
}

mode_t modeOf(const TempTree& tree, const std::string& relative) {
    struct stat st {};
    return ::lstat(tree.path(relative).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool isLink(const TempTree& tree, const std::string& relative) {
    struct stat st {};
    return ::lstat(tree.path(relative).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct RestoreCase {
    const char* name;
    std::function<void(TempTree&)> setup;
    const char* target;
    std::optional<std::int64_t> asOf;
    bool dryRun;
    // restored, already there, beside, failures
    std::array<std::int64_t, 4> counts;
    std::function<void(const TempTree&, const RestoreResult&)> check;
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.name;
}

class RestoreRunTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreRunTest, RestoresWithoutDestroying) {
    const auto& c = GetParam();
    TempTree tree;
    c.setup(tree);
    const auto copies = VersionCatalog::list(tree.path("dst"), "");
    ASSERT_TRUE(copies.has_value());
    const auto choice = RestoreChoice::choose(*copies, c.asOf);
    FileOps ops;
    RestoreRun run(ops, nullptr);
    // The chosen copies are read from under dst and written under the target; with dryRun set
    // nothing should be written.
    const auto r = run.run(choice.chosen, tree.path("dst"), tree.path(c.target), c.dryRun);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    const std::array<std::int64_t, 4> counts = {r->restored, r->alreadyThere, r->beside,
                                                static_cast<std::int64_t>(r->failures.size())};
    EXPECT_EQ(counts, c.counts) << (r->failures.empty() ? "" : r->failures[0].reason);
    // No marked temporary may be left anywhere in the target, whatever the case did.
    EXPECT_EQ(test::markedFiles(tree.path(c.target)), std::vector<std::string>{});
    c.check(tree, *r);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, RestoreRunTest,
    ::testing::Values(
        RestoreCase{"IntoTheSourceBesideNewerFiles",
                    threeVersions,
                    "src",
                    kT2,
                    false,
                    {0, 1, 1, 0},
                    [](const TempTree& tree, const RestoreResult&) {
                        // At kT2 the chosen a.txt is "two!", which differs from the "three" in
                        // src, so the user's file stays and the version goes beside it.
                        EXPECT_EQ(tree.read("src/docs/a.txt"), "three"); // the user's stays
                        const std::string beside = "src/docs/a (restored " + stampOf(kT2) + ").txt";
                        EXPECT_EQ(tree.read(beside), "two!");
                        // The beside copy keeps the version's modification time.
                        EXPECT_EQ(tree.mtime(beside), kT2);
                        // b.txt in src equals its copy, so it counts as already there.
                        EXPECT_EQ(tree.read("src/docs/b.txt"), "bee"); // already there
                    }},
        RestoreCase{
            "BesideNamesCountOnAndARepeatFindsItsOwn",
            [](TempTree& tree) {
                threeVersions(tree);
                // A file of the user's already takes the first beside name, so the restored copy
                // must take a counted name.
                tree.write("src/docs/a (restored " + stampOf(kT1) + ").txt", "mine");
            },
            "src",
            kT1,
            false,
            {0, 1, 1, 0},
            [](const TempTree& tree, const RestoreResult&) {
                EXPECT_EQ(tree.read("src/docs/a (restored " + stampOf(kT1) + ").txt"), "mine");
                // The counter starts at (2) for the second name.
                EXPECT_EQ(tree.read("src/docs/a (restored " + stampOf(kT1) + ") (2).txt"), "one");
                // Once more: everything is there now, nothing new is written.
                const auto copies = VersionCatalog::list(tree.path("dst"), "");
                FileOps ops;
                RestoreRun again(ops, nullptr);
                const auto r = again.run(RestoreChoice::choose(*copies, kT1).chosen,
                                         tree.path("dst"), tree.path("src"), false);
                // On the second run a.txt is found equal to its own (2) copy and b.txt to src, so
                // both count as already there and no (3) is made.
                EXPECT_EQ(r->alreadyThere, 2);
                EXPECT_EQ(r->beside, 0);
                EXPECT_FALSE(tree.exists("src/docs/a (restored " + stampOf(kT1) + ") (3).txt"));
            }},
        RestoreCase{"AFolderWithSubFoldersKeepsTimesAndModes",
                    [](TempTree& tree) {
                        tree.write("src/x/y/z.txt", "zed", kT1);
                        ::chmod(tree.path("src/x/y/z.txt").c_str(), 0640);
                        ::chmod(tree.path("src/x/y").c_str(), 0750);
                        copyKeeping(tree);
                    },
                    "out",
                    std::nullopt,
                    false,
                    {1, 0, 0, 0},
                    [](const TempTree& tree, const RestoreResult&) {
                        EXPECT_EQ(tree.read("out/x/y/z.txt"), "zed");
                        EXPECT_EQ(tree.mtime("out/x/y/z.txt"), kT1);
                        // Modes of files and folders come from the kept copies: 0640 for the file
                        // and 0750 for its folder.
                        EXPECT_EQ(modeOf(tree, "out/x/y/z.txt"), 0640u);
                        EXPECT_EQ(modeOf(tree, "out/x/y"), 0750u);
                        // Only the restored file is in the folder, with no temporary left.
                        EXPECT_EQ(tree.list("out/x/y"), "z.txt");
                    }},
        RestoreCase{"ALinkPlantedInTheTargetIsNotFollowed",
                    [](TempTree& tree) {
                        threeVersions(tree);
                        tree.write("elsewhere/a.txt", "victim");
                        tree.mkdir("out");
                        ::symlink(tree.path("elsewhere").c_str(), tree.path("out/docs").c_str());
                    },
                    "out",
                    std::nullopt,
                    false,
                    {0, 0, 0, 2},
                    [](const TempTree& tree, const RestoreResult& r) {
                        EXPECT_EQ(tree.list("elsewhere"), "a.txt");
                        EXPECT_EQ(tree.read("elsewhere/a.txt"), "victim");
                        EXPECT_TRUE(isLink(tree, "out/docs"));
                        EXPECT_NE(r.failures[0].reason.find("target folder is a symbolic link"),
                                  std::string::npos);
                    }},
        RestoreCase{"ALinkWhereAFileGoesStaysAndTheCopyGoesBeside",
                    [](TempTree& tree) {
                        threeVersions(tree);
                        tree.write("elsewhere/victim", "victim");
                        tree.mkdir("out/docs");
                        ::symlink(tree.path("elsewhere/victim").c_str(),
                                  tree.path("out/docs/a.txt").c_str());
                    },
                    "out",
                    std::nullopt,
                    false,
                    {1, 0, 1, 0},
                    [](const TempTree& tree, const RestoreResult&) {
                        EXPECT_EQ(tree.read("elsewhere/victim"), "victim");
                        EXPECT_TRUE(isLink(tree, "out/docs/a.txt"));
                        EXPECT_EQ(tree.read("out/docs/a (restored " + stampOf(kT3) + ").txt"),
                                  "three");
                    }},
        RestoreCase{"ADryRunWritesNothing",
                    threeVersions,
                    "out",
                    kT2,
                    true,
                    {2, 0, 0, 0},
                    [](const TempTree& tree, const RestoreResult& r) {
                        EXPECT_FALSE(tree.exists("out"));
                        // placed still lists the planned targets, and each one's from names the
                        // stored file that would be read.
                        ASSERT_EQ(r.placed.size(), 2u);
                        EXPECT_EQ(r.placed[0].to, tree.path("out/docs/a.txt"));
                        EXPECT_EQ(test::fileBytes(r.placed[0].from), "two!");
                    }},
        RestoreCase{"ADryRunIntoTheSourceTellsTheBesideName",
                    threeVersions,
                    "src",
                    kT2,
                    true,
                    {0, 1, 1, 0},
                    [](const TempTree& tree, const RestoreResult& r) {
                        ASSERT_EQ(r.placed.size(), 1u);
                        EXPECT_EQ(r.placed[0].to,
                                  tree.path("src/docs/a (restored " + stampOf(kT2) + ").txt"));
                        EXPECT_FALSE(tree.exists("src/docs/a (restored " + stampOf(kT2) + ").txt"));
                    }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(RestoreRunTest, AStoppedRestoreLeavesNoPartialFile) {
    TempTree tree;
    threeVersions(tree);
    // A 3 MiB file is added and copied, so the tree holds three current files when the restore
    // starts.
    tree.write("src/docs/big.bin", std::string(3 << 20, 'x'), kT1);
    copyKeeping(tree);
    const auto copies = VersionCatalog::list(tree.path("dst"), "");
    StopAfterFirst stop;
    FileOps ops;
    RestoreRun run(ops, &stop);
    const auto r = run.run(RestoreChoice::choose(*copies, std::nullopt).chosen, tree.path("dst"),
                           tree.path("out"), false);
    ASSERT_TRUE(r.has_value());
    // The run reports stopped, counts nothing as restored, and leaves no file in out/docs, neither
    // under a final name nor as a temporary.
    EXPECT_TRUE(r->stopped);
    EXPECT_EQ(r->restored, 0);
    // Nothing under a name of its own, and no temporary left behind.
    EXPECT_EQ(tree.list("out/docs"), "");
}

// Lowers the process's limit of open descriptors for one test and puts it back.
class DescriptorLimit {
  public:
    // Lowers only the soft limit and keeps the hard one, so the destructor can raise it back.
    explicit DescriptorLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        struct rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    // Not copyable, so the saved limit is put back exactly once.
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  private:
    struct rlimit saved_ {};
};

// A tree of more folders than the process may hold open is restored whole, and the result
// lists the files in the order they were asked for, however many were written at once.
TEST(RestoreRunTest, MoreFoldersThanOpenDescriptors) {
    TempTree tree;
    for (int i = 0; i < 400; ++i) {
        // 400 folders g0 to g399 spread over 20 parents f0 to f19, twenty each (i / 20), each
        // holding two files, so 800 files; i = 399 lands in f19/g399.
        const std::string folder = "src/f" + std::to_string(i / 20) + "/g" + std::to_string(i);
        tree.write(folder + "/a.txt", "a" + std::to_string(i), kT1);
        tree.write(folder + "/b.txt", "b" + std::to_string(i), kT1);
    }
    copyKeeping(tree);
    const auto copies = VersionCatalog::list(tree.path("dst"), "");
    ASSERT_TRUE(copies.has_value());
    const auto chosen = RestoreChoice::choose(*copies, std::nullopt).chosen;
    ASSERT_EQ(chosen.size(), 800u);
    FileOps ops;
    RestoreRun run(ops, nullptr);
    std::optional<Result<RestoreResult>> r;
    {
        // The lowered limit holds only around the restore, so the listing and the checks run under
        // the normal one.
        const DescriptorLimit limit(256);
        r = run.run(chosen, tree.path("dst"), tree.path("out"), false);
    }
    ASSERT_TRUE(r->has_value()) << (*r).error().message;
    const RestoreResult& result = **r;
    EXPECT_TRUE(result.failures.empty())
        << result.failures.size() << " failed, first: " << result.failures[0].reason;
    EXPECT_EQ(result.restored, 800);
    ASSERT_EQ(result.placed.size(), 800u);
    // The result lists the files in the same order they were chosen, even if several were written
    // at once.
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        EXPECT_EQ(result.placed[i].to, tree.path("out/" + chosen[i].path));
    }
    EXPECT_EQ(tree.read("out/f19/g399/b.txt"), "b399");
    EXPECT_EQ(test::markedFiles(tree.path("out")), std::vector<std::string>{});
}

} // namespace
} // namespace tavelin
