/*
 * Runs the tool's task commands against a fresh tasks.db for each test: a whole add, list, run and
 * remove cycle, a table of refused inputs that each exit 2 with their message, a file that is no
 * database, and the upgrade of an older file that holds one name twice. The fixture's cli appends
 * --db with its tree's tasks.db, so each test passes only the command.
 */
#include "tests/cli/RunCli.h"
#include "tests/core/TempTree.h"

#include <gtest/gtest.h>
#include <regex>
#include <sqlite3.h>

namespace tavelin {
namespace {

using test::runCli;

class TasksCliTest : public ::testing::Test {
  protected:
    test::CliOutput cli(std::vector<std::string> args) {
        args.push_back("--db");
        args.push_back(tree.path("tasks.db"));
        return runCli(args);
    }
    test::TempTree tree;
};

TEST_F(TasksCliTest, AddListRunRemoveRoundTrip) {
    tree.write("src/a.pdf", "pdf");
    tree.write("src/b.txt", "txt");
    // The name holds %, quotes and spaces that must pass through storing, matching and printing
    // unchanged.
    auto r = cli({"tasks", "add", "100% 'odd' name", "--source", tree.path("src"), "--destination",
                  tree.path("dst"), "--every", "2  hrs", "--pattern", "*.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;

    r = cli({"tasks", "list", "--json"});
    // The whole JSON output must match: '2  hrs' is stored as interval 02:00, both dates carry a
    // UTC offset, and every flag not given keeps its default.
    const std::regex row(
        R"(\[\{"task_name":"100% 'odd' name","task_source":".*/src","task_destination":".*/dst",)"
        R"("task_subfolders":false,"task_interval":"02:00","task_lastdate":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d",)"
        R"("task_nextdate":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d","task_success":"-",)"
        R"("task_filetypes":"\*\.pdf","task_uncpath":false,"task_catchup":true,"task_onchange":false,)"
        R"("task_settle":10,"task_keepversions":false,"task_versionsdays":0,"paused":false,)"
        R"("task_ondrive":false,"task_limit_rate":0,)"
        R"("task_exclude":""\}\]\n)");
    EXPECT_TRUE(std::regex_match(r.out, row)) << r.out;

    r = cli({"tasks", "run", "100% 'odd' name"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("100% 'odd' name -:- OK -:- Last run @ "), std::string::npos) << r.out;
    // Only a.pdf matches --pattern, so b.txt is not copied.
    EXPECT_EQ(tree.list("dst"), "a.pdf");
    // The table listing shows the interval as given, double space included.
    EXPECT_NE(cli({"tasks", "list"}).out.find("2  hrs"), std::string::npos);

    EXPECT_EQ(cli({"tasks", "remove", "100% 'odd' name"}).status, 0);
    EXPECT_EQ(cli({"tasks", "list", "--json"}).out, "[]\n");
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    // Text looked for anywhere in stderr, not the whole of it.
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class TasksCliRefusalTest : public TasksCliTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TasksCliRefusalTest, ExitsTwoWithTheMessage) {
    // Each case starts with a task named taken, so the duplicate-name case has one to clash with.
    ASSERT_EQ(
        cli({"tasks", "add", "taken", "--source", "/s", "--destination", "/d", "--every", "15 Min"})
            .status,
        0);
    const auto r = cli(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TasksCliRefusalTest,
    ::testing::Values(
        RefusalCase{
            "taken",
            {"tasks", "add", "taken", "--source", "/s", "--destination", "/d", "--every", "30 Min"},
            "Task name already exist!"},
        RefusalCase{
            "no_auto",
            {"tasks", "add", "n", "--source", "/s", "--destination", "/d", "--every", "No Auto"},
            "Please enter or select the update interval!"},
        RefusalCase{
            "bad_time",
            {"tasks", "add", "n", "--source", "/s", "--destination", "/d", "--every", "25:00"},
            "Please enter or select the update interval!"},
        RefusalCase{"remove_unknown", {"tasks", "remove", "nobody"}, "no task named 'nobody'"},
        RefusalCase{"run_unknown", {"tasks", "run", "nobody"}, "no task named 'nobody'"},
        RefusalCase{"missing_every",
                    {"tasks", "add", "n", "--source", "/s", "--destination", "/d"},
                    "needs --source, --destination and --every"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(TasksCliTest, CorruptDatabaseIsNamedAndLeftAlone) {
    // 3000 bytes of x are no SQLite file; the error must name the path and the file stay as
    // written.
    tree.write("tasks.db", std::string(3000, 'x'));
    const auto r = cli({"tasks", "list"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(tree.path("tasks.db")), std::string::npos) << r.err;
    EXPECT_EQ(tree.read("tasks.db"), std::string(3000, 'x'));
}

// A file from before names were unique that holds one twice: the command that brings it up to
// date says which task it renamed, once; both tasks stay.
TEST(TaskNameUpgradeCliTest, ANameSavedTwiceIsRenamedAndSaidOnce) {
    test::TempTree tree;
    tree.mkdir("src");
    ASSERT_EQ(test::runCliIn(tree, {"tasks", "add", "Night", "--source", "@src", "--destination",
                                    "@dst", "--every", "15 Min"})
                  .status,
              0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(tree.path("tasks.db").c_str(), &db), SQLITE_OK);
    // Dropping the unique index lets the row be copied, and schema_version 6 marks the file as
    // older, so the next command brings it up to date.
    EXPECT_EQ(sqlite3_exec(db,
                           "DROP INDEX tasks_by_name; INSERT INTO tasks SELECT * FROM tasks; "
                           "UPDATE meta SET meta_value = 6 WHERE meta_key = 'schema_version'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const auto first = test::runCliIn(tree, {"tasks", "list", "--names"});
    EXPECT_EQ(first.status, 0);
    // The first command renames the second copy and says so once; the next finds nothing to
    // rename, so stderr is empty and both names remain.
    EXPECT_EQ(first.err,
              "tavelin-cli: two tasks had the name 'Night': the second is now named 'Night (2)'\n");
    EXPECT_EQ(first.out, "Night\nNight (2)\n");
    const auto again = test::runCliIn(tree, {"tasks", "list", "--names"});
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, first.out);
}

} // namespace
} // namespace tavelin
