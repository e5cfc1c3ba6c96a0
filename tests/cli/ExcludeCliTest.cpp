/*
 * Checks --exclude end to end: which files and folders copy, count, dry runs and saved tasks leave
 * out, how they report it, and how an invalid pattern is refused. writeHome builds one shared
 * source tree, and kHomeExclusions leaves out its temporary file, its lock file and its package
 * folder. The saved-task tests use runCliIn, so each add, edit, list and run in a test works on
 * the same tree and the same stored tasks, and these calls must come in the order shown.
 */
#include "tests/cli/RunCli.h"
#include "tests/core/TempTree.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

using test::runCli;
using test::TempTree;

// A home folder: two files to copy, a lock file, a half-downloaded file and a package folder.
void writeHome(TempTree& tree) {
    // The only two files meant to survive the exclusions: 6 + 3 = 9 bytes.
    tree.write("src/report.odt", "report");
    tree.write("src/~$report.odt", "lock");
    tree.write("src/film.mkv.tmp", "half");
    tree.write("src/web/app.js", "app");
    // Two files inside the package folder, so that leaving the folder out can be told apart from
    // leaving out each of its files.
    tree.write("src/web/node_modules/a/index.js", "a");
    tree.write("src/web/node_modules/b/index.js", "b");
}

// Patterns are separated by ';', and the trailing '/' makes node_modules/ match a folder rather
// than a file name.
constexpr const char* kHomeExclusions = "*.tmp;~$*;node_modules/";

// Count and the dry run tell the same truth: what would be copied, and what is left out.
TEST(ExcludeCliTest, CountAndDryRunAgreeOnWhatIsLeftOut) {
    TempTree tree;
    writeHome(tree);
    const auto count =
        runCli({"count", tree.path("src"), "--subfolders", "--exclude", kHomeExclusions, "--json"});
    ASSERT_EQ(count.status, 0) << count.err;
    // Left out are 2 files (the ~$ lock and the .tmp) and 1 folder (node_modules); the two
    // index.js files inside it are not counted, as the folder is never entered. web is the one
    // folder counted.
    EXPECT_EQ(count.out, "{\"files\":2,\"folders\":1,\"bytes\":9,\"failed\":0,\"stopped\":false,"
                         "\"errors\":[],\"excluded_files\":2,\"excluded_folders\":1}\n");
    // The text form adds a "Left out" line carrying the same two figures.
    EXPECT_EQ(runCli({"count", tree.path("src"), "--subfolders", "--exclude", kHomeExclusions}).out,
              "Folders: 1\nFiles: 2\nSize: 9 Bytes\nLeft out: 2 files, 1 folders\n");

    const auto dry = runCli({"copy", tree.path("src"), tree.path("dst"), "--subfolders",
                             "--exclude", kHomeExclusions, "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    // The dry run lists source -> destination for each file in the order shown, then the totals,
    // which match the count exactly.
    EXPECT_EQ(dry.out, tree.path("src/report.odt") + " -> " + tree.path("dst/report.odt") + "\n" +
                           tree.path("src/web/app.js") + " -> " + tree.path("dst/web/app.js") +
                           "\nTotal: 2 files, 9 Bytes\nLeft out: 2 files, 1 folders\n");
    const auto dryJson = runCli({"copy", tree.path("src"), tree.path("dst"), "--subfolders",
                                 "--exclude", kHomeExclusions, "--dry-run", "--json"});
    EXPECT_NE(dryJson.out.find("\"scanned\":2,"), std::string::npos) << dryJson.out;
    EXPECT_NE(dryJson.out.find("\"would_copy_bytes\":9,\"excluded_files\":2,"
                               "\"excluded_folders\":1}\n"),
              std::string::npos)
        << dryJson.out;
    // A dry run, in text or JSON, never creates the destination.
    EXPECT_FALSE(tree.exists("dst"));

    const auto copy = runCli({"copy", tree.path("src"), tree.path("dst"), "--subfolders",
                              "--exclude", kHomeExclusions, "--json"});
    ASSERT_EQ(copy.status, 0) << copy.err;
    // The real copy also scans only the 2 files kept in, so the excluded ones never enter the
    // scanned figure.
    EXPECT_NE(copy.out.find("\"scanned\":2,\"copied\":2,"), std::string::npos) << copy.out;
    EXPECT_EQ(tree.list("dst"), "report.odt web");
    EXPECT_EQ(tree.list("dst/web"), "app.js");
}

// One refused invocation of each kind that takes --exclude, built on the task made in the test
// below.
struct BadExcludeCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const BadExcludeCase& c, std::ostream* os) {
    *os << c.name;
}

class ExcludeCliRefusalTest : public ::testing::TestWithParam<BadExcludeCase> {};

// A valid task "home" is saved first, so a refused add or edit can be shown to leave the saved
// tasks exactly as they were.
TEST_P(ExcludeCliRefusalTest, AnInvalidPatternExitsTwoAndNothingIsDone) {
    TempTree tree;
    tree.write("src/a.txt", "a");
    ASSERT_EQ(test::runCliIn(tree, {"tasks", "add", "home", "--source", "@src", "--destination",
                                    "@dst", "--every", "15 Min", "--exclude", "*.tmp"})
                  .status,
              0);
    const auto r = test::runCliIn(tree, GetParam().args);
    EXPECT_EQ(r.status, 2);
    // The message names the bad pattern alone, even when, as in the copy case, it is the second of
    // two in the list.
    EXPECT_NE(r.err.find("invalid exclusion pattern 'photos//raw': a folder name between two "
                         "'/' is empty"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(tree.exists("dst"));
    // A refused "tasks add" adds no task "other", and a refused edit keeps home's "*.tmp".
    const auto list = test::runCliIn(tree, {"tasks", "list", "--names"});
    EXPECT_EQ(list.out, "home\n");
    EXPECT_NE(test::runCliIn(tree, {"tasks", "list"}).out.find("leaves out: *.tmp\n"),
              std::string::npos);
}

// The four commands that accept --exclude, each given the same pattern with an empty folder name
// between two slashes.
INSTANTIATE_TEST_SUITE_P(
    Table, ExcludeCliRefusalTest,
    ::testing::Values(
        BadExcludeCase{"copy", {"copy", "@src", "@dst", "--exclude", "*.tmp;photos//raw"}},
        BadExcludeCase{"count", {"count", "@src", "--exclude", "photos//raw"}},
        BadExcludeCase{"tasksAdd",
                       {"tasks", "add", "other", "--source", "@src", "--destination", "@dst",
                        "--every", "15 Min", "--exclude", "photos//raw"}},
        BadExcludeCase{"tasksEdit", {"tasks", "edit", "home", "--exclude", "photos//raw"}}),
    [](const auto& param) { return std::string(param.param.name); });

// A task keeps what it leaves out: listed, shown in JSON, changed by edit, cleared by an empty
// --exclude, and applied by its runs.
TEST(ExcludeCliTest, ATaskKeepsItsExclusionsAndItsRunsApplyThem) {
    // The task is saved with its exclusions and run through "tasks run", so the exclusions must go
    // through the task store unchanged.
    TempTree tree;
    writeHome(tree);
    auto r =
        test::runCliIn(tree, {"tasks", "add", "home", "--source", "@src", "--destination", "@dst",
                              "--every", "15 Min", "--subfolders", "--exclude", kHomeExclusions});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(test::runCliIn(tree, {"tasks", "list", "--json"})
                  .out.find("\"task_exclude\":\"*.tmp;~$*;node_modules/\"}"),
              std::string::npos);
    r = test::runCliIn(tree, {"tasks", "run", "home"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree.list("dst"), "report.odt web");
    EXPECT_EQ(tree.list("dst/web"), "app.js");

    // An edit replaces the whole list rather than adding to it, so the .tmp and ~$ files are
    // copied on the next run.
    ASSERT_EQ(test::runCliIn(tree, {"tasks", "edit", "home", "--exclude", "node_modules/"}).status,
              0);
    r = test::runCliIn(tree, {"tasks", "run", "home"});
    ASSERT_EQ(r.status, 0) << r.err;
    // node_modules is still missing from dst after this second run, because its exclusion stayed
    // in the list.
    EXPECT_EQ(tree.list("dst"), "film.mkv.tmp report.odt web ~$report.odt");
    EXPECT_FALSE(tree.exists("dst/web/node_modules"));

    // An empty --exclude clears the list: the JSON shows "", the text table drops its "leaves out"
    // line, and the next run copies node_modules too.
    ASSERT_EQ(test::runCliIn(tree, {"tasks", "edit", "home", "--exclude", ""}).status, 0);
    EXPECT_NE(test::runCliIn(tree, {"tasks", "list", "--json"}).out.find("\"task_exclude\":\"\"}"),
              std::string::npos);
    EXPECT_EQ(test::runCliIn(tree, {"tasks", "list"}).out.find("leaves out"), std::string::npos);
    ASSERT_EQ(test::runCliIn(tree, {"tasks", "run", "home"}).status, 0);
    EXPECT_EQ(tree.list("dst/web/node_modules"), "a b");
}

// A folder left out is never entered: one the user cannot even list is then no failure.
TEST(ExcludeCliTest, AnExcludedFolderIsNotEnteredSoAnUnreadableOneIsNoFailure) {
    // As in CliTest, the run must be made as another user for the mode bits to count, and that
    // needs root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the copy as another user";
    }
    TempTree tree;
    tree.write("src/a.txt", "a");
    tree.write("src/closed/b.txt", "b");
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + tree.root() + "'").c_str()), 0);
    ::chmod(tree.root().c_str(), 0755);
    ::chmod(tree.path("src/closed").c_str(), 0);
    // "closed/" is left out, so the folder that cannot be listed is never opened and the run ends
    // with status 0.
    const auto r = test::runCliAsNobody({"copy", tree.path("src"), tree.path("dst"), "--subfolders",
                                         "--exclude", "closed/", "--json"});
    ::chmod(tree.path("src/closed").c_str(), 0755);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"copied\":1,\"failed\":0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"excluded_files\":0,\"excluded_folders\":1}"), std::string::npos)
        << r.out;
}

} // namespace
} // namespace tavelin
