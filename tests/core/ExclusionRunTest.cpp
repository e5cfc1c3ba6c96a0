/*
 * Runs whole copies and watches with exclusion patterns against real temporary trees. The
 * parameterised test writes the kFiles tree under src, has CopyEngine count and then copy with a
 * Selection carrying the patterns, and checks three things: both report the same totals, every
 * file is copied, and only the left-out files are missing from dst. The other tests cover these
 * cases: an excluded folder is not filled at the destination, a pattern that cannot be parsed
 * fails the run before anything is written, and FolderWatcher and ChangeScheduler ignore excluded
 * entries.
 */
#include "core/copy/CopyEngine.h"
#include "core/copy/FileOps.h"
#include "core/tasks/TaskRecord.h"
#include "core/watch/ChangeScheduler.h"
#include "core/watch/FolderWatcher.h"
#include "tests/core/FakeMonotonicClock.h"
#include "tests/core/FakeVolumes.h"
#include "tests/core/TempTree.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

using test::TempTree;

// 16 files in 17 folders below the source.
const char* const kFiles[] = {
    "a.txt",
    "a.tmp",
    "~$report.docx",
    "Makefile",
    "node_modules/x.js",
    "node_modules/deep/y.js",
    "web/node_modules/z.js",
    "web/app.js",
    "photos/raw/p1.cr2",
    "photos/raw/p2.cr2",
    "photos/jpg/p1.jpg",
    "2024/photos/raw/q.cr2",
    "home/cache/c.bin",
    "a/b/cache/d.bin",
    "\xC3\x84rger/e.txt",             // Ärger
    "\xE6\x97\xA5\xE6\x9C\xAC/f.TMP", // 日本
};

// Expected outcome of one exclusion setting over the kFiles tree: which files stay out, the totals
// surveyed, and how many files and folders were themselves matched.
struct TreeCase {
    const char* name;
    const char* exclude;
    // The source files a run leaves out, in the order of kFiles, ";" after each.
    const char* leftOut;
    // Entries surveyed, that is, neither matched nor lying inside a matched folder.
    std::int64_t files;
    std::int64_t folders;
    // Only entries that a pattern matches directly count here. With "*", the four top-level files
    // and the eight top-level folders are matched, and nothing below them is entered, giving 4 and
    // 8.
    std::int64_t excludedFiles;
    std::int64_t excludedFolders;
};

void PrintTo(const TreeCase& c, std::ostream* os) {
    *os << c.name;
}

class ExclusionRunTest : public ::testing::TestWithParam<TreeCase> {
  protected:
    // Each file's content is its own relative path, so every file differs from the others.
    void SetUp() override {
        for (const char* f : kFiles) {
            tree.write(std::string("src/") + f, f);
        }
    }
    // The filter "*.*" selects every file of this tree, Makefile included, as the nothingLeftOut
    // row shows; the exclusion text is set on the Selection afterwards.
    Selection selection(const char* exclude) const {
        Selection s{tree.path("src"), tree.path("dst"), "*.*", true, false};
        s.exclude = exclude;
        return s;
    }

    TempTree tree;
    test::FakeVolumes volumes;
    FileOps ops;
};

TEST_P(ExclusionRunTest, CountAndCopyLeaveOutTheSameEntries) {
    const auto& c = GetParam();
    const CopyEngine engine(volumes, ops);
    // Counting and copying each get their own Selection built from the same patterns, so their
    // totals can be compared.
    const auto count = engine.countFiles(selection(c.exclude));
    ASSERT_TRUE(count.has_value()) << count.error().message;
    const auto run = engine.runCopy(selection(c.exclude));
    ASSERT_TRUE(run.has_value()) << run.error().message;

    std::string leftOut;
    // A file counts as left out when its copy is absent from dst; walking kFiles keeps the order
    // that the leftOut strings use.
    for (const char* f : kFiles) {
        if (!tree.exists(std::string("dst/") + f)) {
            leftOut += std::string(f) + ";";
        }
    }
    EXPECT_EQ(leftOut, c.leftOut);
    // The third field, given as 0, is not among the figures compared below.
    const SurveyTotals expected{c.files, c.folders, 0, c.excludedFiles, c.excludedFolders};
    // The same expectations apply to the count and to the copy, so both must walk the tree under
    // the same rules.
    for (const auto* totals : {&count->totals, &run->totals}) {
        EXPECT_EQ(totals->totalFiles, expected.totalFiles);
        EXPECT_EQ(totals->totalFolders, expected.totalFolders);
        EXPECT_EQ(totals->excludedFiles, expected.excludedFiles);
        EXPECT_EQ(totals->excludedFolders, expected.excludedFolders);
    }
    // Every surveyed file is copied, so filesCopied equals the files figure.
    EXPECT_EQ(run->counters.filesCopied, c.files);
    EXPECT_TRUE(run->succeeded());
}

// For example, in namesAtAnyDepthInAnyCase, '*.tmp' matches a.tmp and 日本/f.TMP despite the case of
// the extension. That leaves 16 − 2 = 14 files, all 17 folders, and 2 excluded files.
INSTANTIATE_TEST_SUITE_P(
    Trees, ExclusionRunTest,
    ::testing::Values(
        TreeCase{"nothingLeftOut", "", "", 16, 17, 0, 0},
        TreeCase{"namesAtAnyDepthInAnyCase", "*.tmp", "a.tmp;\xE6\x97\xA5\xE6\x9C\xAC/f.TMP;", 14,
                 17, 2, 0},
        // A folder left out is not entered: what lies in it is neither counted nor excluded.
        TreeCase{"foldersEverywhereNotEntered", "node_modules/",
                 "node_modules/x.js;node_modules/deep/y.js;web/node_modules/z.js;", 13, 14, 0, 2},
        TreeCase{"innerPathAtTheRootOnly", "photos/raw/", "photos/raw/p1.cr2;photos/raw/p2.cr2;",
                 14, 16, 0, 1},
        TreeCase{"starOneLevelDown", "*/cache/", "home/cache/c.bin;", 15, 16, 0, 1},
        TreeCase{"doubleStarAnyDepth", "**/cache/", "home/cache/c.bin;a/b/cache/d.bin;", 14, 15, 0,
                 2},
        TreeCase{"nonAsciiFolderInOtherCase", "\xC3\xA4RGER/", "\xC3\x84rger/e.txt;", 15, 16, 0, 1},
        TreeCase{"severalPatterns", " ~$*; Makefile ;*.tmp",
                 "a.tmp;~$report.docx;Makefile;"
                 "\xE6\x97\xA5\xE6\x9C\xAC/f.TMP;",
                 12, 17, 4, 0},
        TreeCase{"theWholeSource", "*",
                 "a.txt;a.tmp;~$report.docx;Makefile;node_modules/x.js;node_modules/deep/y.js;"
                 "web/node_modules/z.js;web/app.js;photos/raw/p1.cr2;photos/raw/p2.cr2;"
                 "photos/jpg/p1.jpg;2024/photos/raw/q.cr2;home/cache/c.bin;a/b/cache/d.bin;"
                 "\xC3\x84rger/e.txt;\xE6\x97\xA5\xE6\x9C\xAC/f.TMP;",
                 0, 0, 4, 8}),
    [](const auto& param) { return std::string(param.param.name); });

// Checks that an excluded source folder's contents never reach dst, and that a file already in a
// dst folder of the same name is kept unchanged.
TEST(ExclusionRunTest, AnExcludedFolderIsNotCreatedAtTheDestinationAndAFileThereIsKept) {
    TempTree tree;
    tree.write("src/keep/a.txt", "a");
    tree.write("src/skip/b.txt", "b");
    tree.write("dst/skip/old.txt", "mine");
    test::FakeVolumes volumes;
    FileOps ops;
    const CopyEngine engine(volumes, ops);
    Selection s{tree.path("src"), tree.path("dst"), "*.*", true, false};
    s.exclude = "skip/";
    const auto run = engine.runCopy(s);
    ASSERT_TRUE(run.has_value()) << run.error().message;
    // skip is listed only because dst/skip was written beforehand; b.txt never arrives in it.
    EXPECT_EQ(tree.list("dst"), "keep skip");
    EXPECT_EQ(tree.list("dst/skip"), "old.txt");
    EXPECT_EQ(tree.read("dst/skip/old.txt"), "mine");
}

// Only the second pattern is bad, and the error message quotes that pattern alone.
TEST(ExclusionRunTest, AnInvalidPatternFailsTheRunBeforeAnythingIsWritten) {
    TempTree tree;
    tree.write("src/a.txt", "a");
    test::FakeVolumes volumes;
    FileOps ops;
    const CopyEngine engine(volumes, ops);
    Selection s{tree.path("src"), tree.path("dst"), "*.*", true, false};
    s.exclude = "*.tmp;a//b";
    const auto run = engine.runCopy(s);
    ASSERT_FALSE(run.has_value());
    EXPECT_NE(run.error().message.find("invalid exclusion pattern 'a//b'"), std::string::npos)
        << run.error().message;
    // Nothing reaches dst, and counting with the same selection fails as well.
    EXPECT_FALSE(tree.exists("dst/a.txt"));
    EXPECT_FALSE(engine.countFiles(s).has_value());
}

TEST(ExclusionWatchTest, AnExcludedFolderIsNotWatchedAndAnExcludedFileIsNoChange) {
    TempTree tree;
    tree.mkdir("src/docs");
    tree.mkdir("src/node_modules/pkg");
    InotifyApi api;
    FolderWatcher w(tree.path("src"), true, "", api);
    // Exclusions are set before start, so the first round of watches already skips node_modules.
    w.exclude(*ExclusionRules::parse("*.tmp;node_modules/;docs/drafts/"));
    ASSERT_TRUE(w.start());
    // docs/drafts does not exist yet, so only its parent folders are watched.
    EXPECT_EQ(w.watches(), 2u); // src and src/docs

    tree.write("src/docs/a.tmp", "half-downloaded");
    tree.write("src/node_modules/pkg/index.js", "x");
    tree.mkdir("src/web/node_modules"); // a new folder: watched, but not what it holds
    EXPECT_TRUE(w.readChanges());       // src/web appeared
    tree.write("src/web/node_modules/b.js", "b");
    tree.mkdir("src/docs/drafts");
    tree.write("src/docs/drafts/c.txt", "c");
    // None of these writes counts as a change: b.js lies in an excluded folder below the new
    // src/web, and drafts is matched by the anchored pattern docs/drafts/.
    EXPECT_FALSE(w.readChanges());
    EXPECT_EQ(w.watches(), 3u); // src, src/docs and src/web

    tree.write("src/docs/a.txt", "a");
    // A file that no pattern matches, in a watched folder, is a change.
    EXPECT_TRUE(w.readChanges());
}

TEST(ExclusionWatchTest, AWatchedTaskGetsNoChangeRunForAnExcludedFile) {
    using namespace std::chrono_literals;
    TempTree tree;
    tree.mkdir("src");
    test::FakeMonotonicClock clock;
    InotifyApi api;
    ChangeScheduler changes(clock, api);
    TaskRecord t;
    t.task_name = "home";
    t.task_source = tree.path("src");
    t.task_destination = tree.path("dst");
    t.task_subfolders = true;
    t.task_onchange = true;
    // With a settle of 1 and the clock moved by 5s, any recorded change would be due; due()
    // returning nothing shows none was recorded.
    t.task_settle = 1;
    t.task_exclude = "~$*;*.part";
    changes.sync({t});

    tree.write("src/~$report.docx", "lock");
    tree.write("src/film.mkv.part", "half");
    // Both writes match an exclusion, so poll names no task.
    EXPECT_TRUE(changes.poll().empty());
    clock.advance(5s);
    EXPECT_TRUE(changes.due().empty());

    // Edited exclusions are a new watcher: the lock file counts once it is no longer left out.
    t.task_exclude = "*.part";
    changes.sync({t});
    tree.write("src/~$report.docx", "lock again");
    // poll names the task whose watcher saw the rewritten lock file.
    EXPECT_EQ(changes.poll(), std::vector<std::string>{"home"});
}

} // namespace
} // namespace tavelin
