/*
 * Exercises the restore, verify and versions commands end to end through runCli, against files in
 * a temporary tree. Most tests build a task whose destination holds a current copy and a kept
 * older version. They then check the human summary, the exact order of the JSON keys, or the task
 * history the commands leave behind. flipByte corrupts a destination copy without changing its
 * size or modification time, so only a comparison of contents can find it. A parameterised suite
 * checks that malformed arguments are refused with status 2 before any output folder is made.
 */
#include "core/util/Instant.h"
#include "tests/cli/RunCli.h"
#include "tests/core/TempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

using test::runCli;

constexpr std::int64_t kT1 = 1'700'000'000;
// One day after kT1, so the second write of a.txt carries a later modification time than the
// first, and --as-of times a minute around kT1 fall before it.
constexpr std::int64_t kT2 = kT1 + 86'400;

// Gives a seconds count in the local-time text form Instant produces, which these tests pass to
// --as-of.
std::string localText(std::int64_t t) {
    return Instant{t}.local().storage();
}

// Turns one byte of a copy into another, keeping its size and time.
void flipByte(const std::string& path) {
    // The times are read before the write because pwrite would otherwise move the modification
    // time that futimens puts back.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Overwrites only the first byte, so the file keeps its length and a size check alone still
    // finds it equal.
    ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
    ::close(fd);
}

class RestoreCliTest : public ::testing::Test {
  protected:
    // Taking args by value lets the --db pair be appended without touching the caller's list, and
    // every call in one test shares the tree's task file.
    test::CliOutput cli(std::vector<std::string> args) {
        args.push_back("--db");
        args.push_back(tree.path("tasks.db"));
        return runCli(args);
    }
    // The task "docs" has copied a.txt twice (the first kept) and b.txt once.
    void twoRuns() {
        tree.write("src/a.txt", "first", kT1);
        tree.write("src/b.txt", "bee", kT1);
        ASSERT_EQ(cli({"tasks", "add", "docs", "--source", tree.path("src"), "--destination",
                       tree.path("dst"), "--every", "2  hrs", "--keep-versions"})
                      .status,
                  0);
        ASSERT_EQ(cli({"tasks", "run", "docs"}).status, 0);
        tree.write("src/a.txt", "second", kT2);
        ASSERT_EQ(cli({"tasks", "run", "docs"}).status, 0);
    }
    test::TempTree tree;
};

TEST_F(RestoreCliTest, VersionsOfATaskAsJson) {
    twoRuns();
    // Expected: the current copy comes first with kept null and size 6 ("second"), then the kept
    // version with size 5 ("first") stored under the versions folder.
    const auto r = cli({"versions", "--task", "docs", "a.txt", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Matches a local time with seconds and a zone offset such as +01:00, quoted as a JSON string.
    const std::string time = R"("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d")";
    const std::regex json(R"(\[\{"path":"a.txt","current":true,"modified":)" + time +
                          R"(,"kept":null,"size":6,"stored":".*/dst/a.txt"\},)"
                          R"(\{"path":"a.txt","current":false,"modified":)" +
                          time + R"(,"kept":)" + time +
                          R"(,"size":5,"stored":".*/dst/.tavelin-versions/a [-0-9 ]+.txt"\}\]\n)");
    EXPECT_TRUE(std::regex_match(r.out, json)) << r.out;
    // The same files found from a path inside the destination.
    const auto byPath = cli({"versions", tree.path("dst/a.txt"), "--json"});
    EXPECT_EQ(byPath.out, r.out);
}

// A restore and a verification of a task go into its history, and its own runs' figures stay.
TEST_F(RestoreCliTest, RestoreAndVerifyOfATaskAreHistoryOnly) {
    twoRuns();
    const auto before = cli({"tasks", "list", "--json"}).out;

    // At kT1 + 60 the wanted state is a.txt "first" and b.txt "bee". The source b.txt already
    // matches, and the source a.txt ("second") differs, so it is put beside rather than
    // overwritten and 0 are restored.
    auto r = cli(
        {"restore", "--task", "docs", "--to", tree.path("src"), "--as-of", localText(kT1 + 60)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("0 restored, 1 already there, 1 put beside a different file, 0 had no "
                         "copy from before " +
                         Instant{kT1 + 60}.display()),
              std::string::npos)
        << r.out;
    // The file that differed is left as it was; the restored version went beside it.
    EXPECT_EQ(tree.read("src/a.txt"), "second");

    // With dst/b.txt corrupted, verify must report the difference and end with status 1.
    flipByte(tree.path("dst/b.txt"));
    r = cli({"verify", "--task", "docs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(tree.path("dst/b.txt") + ": differs from its source"), std::string::npos)
        << r.err;

    // The task's own figures in the list, such as its last run and result, are byte for byte what
    // they were before the restore and verify.
    EXPECT_EQ(cli({"tasks", "list", "--json"}).out, before);
    const auto history = cli({"tasks", "history", "docs", "--json"}).out;
    // Rows come newest first: the failed verify, then the restore, then the two manual runs from
    // twoRuns.
    const std::regex rows(R"(\[\{"task_name":"docs","window":false,"trigger":"verify",)"
                          R"(.*"status":"Failed",.*"differs from its source".*)"
                          R"("trigger":"restore",.*"status":"OK","scanned":2,"copied":1,)"
                          R"(.*"trigger":"manual".*"trigger":"manual".*\n)");
    EXPECT_TRUE(std::regex_match(history, rows)) << history;

    // The path forms record nothing.
    ASSERT_EQ(cli({"restore", tree.path("dst"), "--to", tree.path("out")}).status, 0);
    ASSERT_EQ(cli({"verify", tree.path("src"), tree.path("dst")}).status, 1);
    EXPECT_EQ(cli({"tasks", "history", "docs", "--json"}).out, history);
    EXPECT_EQ(tree.read("out/a.txt"), "second");
}

TEST_F(RestoreCliTest, VerifyRepairsAndThenFindsAllEqual) {
    tree.write("src/a.txt", "alpha", kT1);
    ASSERT_EQ(runCli({"copy", tree.path("src"), tree.path("dst")}).status, 0);
    flipByte(tree.path("dst/a.txt"));
    // Status is 1 although the file was repaired, since a difference was found; the second verify
    // then sees all equal and returns 0.
    auto r = runCli(
        {"verify", tree.path("src"), tree.path("dst"), "--repair", "--keep-versions", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"equal\":0,\"differ\":1,\"unreadable\":0,\"not_compared\":0,"
                         "\"repaired\":1"),
              std::string::npos)
        << r.out;
    r = runCli({"verify", tree.path("src"), tree.path("dst")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree.read("dst/a.txt"), "alpha");
    // --keep-versions made the repair keep the replaced copy, so versions shows a non-current
    // entry.
    const auto kept = runCli({"versions", tree.path("dst"), "--json"}).out;
    EXPECT_NE(kept.find("\"current\":false"), std::string::npos) << kept;
}

// The objects scripts read: every key, in its order, with its kind of value.
TEST_F(RestoreCliTest, RestoreAndVerifyJsonKeys) {
    twoRuns();
    // The output folder is empty, so both files are restored. bytes 8 is 5 for the kept a.txt
    // ("first") plus 3 for b.txt ("bee").
    auto r = cli({"restore", "--task", "docs", "--to", tree.path("out"), "--as-of",
                  localText(kT1 + 60), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::regex restored(
        R"(\{"restored":2,"already_there":0,"beside":0,"no_copy":0,"failed":0,"bytes":8,)"
        R"("stopped":false,"errors":\[\],"restored_files":\[)"
        R"(\{"from":".*/dst/.tavelin-versions/a [-0-9 ]+.txt","to":".*/out/a.txt","bytes":5,)"
        R"("beside":false\},\{"from":".*/dst/b.txt","to":".*/out/b.txt","bytes":3,)"
        R"("beside":false\}\],"no_copy_before":\[\]\}\n)");
    EXPECT_TRUE(std::regex_match(r.out, restored)) << r.out;

    // kT1 - 60 is before the first run, so no file has a copy from then. A dry run lists
    // would_restore instead of restored_files.
    r = cli({"restore", "--task", "docs", "--to", tree.path("out"), "--as-of", localText(kT1 - 60),
             "--dry-run", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, R"({"restored":0,"already_there":0,"beside":0,"no_copy":2,"failed":0,)"
                     R"("bytes":0,"stopped":false,"errors":[],"would_restore":[],)"
                     R"("no_copy_before":["a.txt","b.txt"]})"
                     "\n");

    flipByte(tree.path("dst/b.txt"));
    r = cli({"verify", "--task", "docs", "--json"});
    EXPECT_EQ(r.status, 1);
    const std::regex verified(
        R"(\{"scanned":2,"compared":2,"equal":1,"differ":1,"unreadable":0,"not_compared":0,)"
        R"("repaired":0,"bytes":12,"stopped":false,"differences":\[\{"path":".*/dst/b.txt",)"
        R"("error":"differs from its source"\}\],"errors":\[\]\}\n)");
    EXPECT_TRUE(std::regex_match(r.out, verified)) << r.out;
}

TEST_F(RestoreCliTest, AnUnreadableCopyIsReported) {
    tree.write("src/a.txt", "alpha", kT1);
    tree.write("src/b.txt", "beta", kT1);
    ASSERT_EQ(runCli({"copy", tree.path("src"), tree.path("dst")}).status, 0);
    ::chmod(tree.root().c_str(), 0755);
    ::chmod(tree.path("dst/b.txt").c_str(), 0);
    const auto r = test::runCliAsNobody({"verify", tree.path("src"), tree.path("dst")});
    ::chmod(tree.path("dst/b.txt").c_str(), 0644);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("1 equal, 0 differ from their source, 1 could not be read"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("cannot read '" + tree.path("dst/b.txt") + "': Permission denied"),
              std::string::npos)
        << r.err;
}

// What --exclude names is left out of a restore and a verification as it is of a copy: a
// folder with everything below it, a file by its name.
TEST_F(RestoreCliTest, ExclusionsLeaveFilesOutOfRestoreAndVerify) {
    tree.write("src/a.txt", "alpha", kT1);
    tree.write("src/b.tmp", "bee", kT1);
    tree.write("src/sub/c.txt", "sea", kT1);
    ASSERT_EQ(runCli({"copy", tree.path("src"), tree.path("dst"), "--subfolders"}).status, 0);
    // Only the excluded file is corrupted, so the first verify fails. The second passes with 2
    // equal only because "*.TMP" left b.tmp out despite the case difference.
    flipByte(tree.path("dst/b.tmp"));
    EXPECT_EQ(runCli({"verify", tree.path("src"), tree.path("dst"), "--subfolders"}).status, 1);
    auto r = runCli({"verify", tree.path("src"), tree.path("dst"), "--subfolders", "--exclude",
                     "*.TMP", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"equal\":2,\"differ\":0"), std::string::npos) << r.out;

    // The exclusion list is separated by ';': "sub/" leaves out the folder with all below it, and
    // "*.tmp" a file by name.
    r = runCli({"restore", tree.path("dst"), "--to", tree.path("out"), "--exclude", "sub/;*.tmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree.read("out/a.txt"), "alpha");
    EXPECT_FALSE(tree.exists("out/b.tmp"));
    EXPECT_FALSE(tree.exists("out/sub"));
}

// One refused command line, the text its error must contain, and the name the instance is reported
// under.
struct BadInput {
    const char* name;
    std::vector<std::string> args; // "@x" stands for the tree's x
    const char* message;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

class RestoreCliInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(RestoreCliInputTest, IsRefusedWithStatusTwo) {
    test::TempTree tree;
    tree.write("src/a.txt", "a");
    // Each case starts with a task "docs" saved in the tree's task file, so the task-based cases
    // fail on their arguments and not on a missing task.
    ASSERT_EQ(test::runCliIn(tree, {"tasks", "add", "docs", "--source", "@src", "--destination",
                                    "@dst", "--every", "2  hrs", "--db", "@tasks.db"})
                  .status,
              0);
    const auto r = test::runCliIn(tree, GetParam().args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    // A refused command must stop before creating the --to folder.
    EXPECT_FALSE(tree.exists("out"));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RestoreCliInputTest,
    ::testing::Values(
        BadInput{"RestoreWithoutTarget", {"restore", "@dst"}, "needs --to FOLDER"},
        BadInput{"NoSuchDay",
                 {"restore", "@dst", "--to", "@out", "--as-of", "2026-02-30 10:00"},
                 "is not a time of the form"},
        BadInput{"NotATime",
                 {"restore", "@dst", "--to", "@out", "--as-of", "yesterday"},
                 "is not a time of the form"},
        BadInput{"UnknownTask",
                 {"restore", "--task", "nope", "--to", "@out", "--db", "@tasks.db"},
                 "no task named 'nope'"},
        BadInput{"PathOutsideTheTask",
                 {"restore", "--task", "docs", "../etc", "--to", "@out", "--db", "@tasks.db"},
                 "is not a path below the task's destination"},
        BadInput{"VersionsWithoutPath", {"versions"}, "needs one PATH"},
        BadInput{"RestoreWithAnImpossibleExclusion",
                 {"restore", "@dst", "--to", "@out", "--exclude", "a//b"},
                 "a//b"},
        BadInput{"VerifyWithAnImpossibleExclusion",
                 {"verify", "@src", "@dst", "--exclude", "a//b"},
                 "a//b"},
        BadInput{"VerifyWithOneFolder", {"verify", "@src"}, "needs SOURCE and DESTINATION"},
        BadInput{"VerifyTaskWithFolders",
                 {"verify", "--task", "docs", "@src", "--db", "@tasks.db"},
                 "--task takes the task's own"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace tavelin
