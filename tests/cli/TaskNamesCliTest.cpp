/*
 * Checks `tasks list --names` through the built tool: each stored name comes back unchanged on its
 * own line, an empty list prints nothing, a name holding a new line is left out, and --json with
 * --names is refused. The fixture points every command at tasks.db in its own TempTree and adds
 * tasks with fixed source, destination and interval.
 */
#include "tests/cli/RunCli.h"
#include "tests/core/TempTree.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <sstream>

namespace tavelin {
namespace {

using test::runCli;

// `tasks list --names`: what shell completion reads, so each name exactly as stored.
class TaskNamesCliTest : public ::testing::Test {
  protected:
    // Takes the arguments by value, so --db is appended without touching the caller's list.
    test::CliOutput cli(std::vector<std::string> args) {
        args.push_back("--db");
        args.push_back(tree.path("tasks.db"));
        return runCli(args);
    }
    void add(const std::string& name) {
        const auto r = cli({"tasks", "add", name, "--source", tree.path("src"), "--destination",
                            tree.path("dst"), "--every", "15 Min"});
        // ASSERT returns only from add; the test goes on, and the failed name then shows up as
        // missing from the output.
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // A set ignores order, but a line printed twice would count once; the new-line count in the
    // test catches that.
    static std::set<std::string> lines(const std::string& text) {
        std::set<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            out.insert(line);
        }
        return out;
    }
    test::TempTree tree;
};

TEST_F(TaskNamesCliTest, PrintsEachNameRawOneALine) {
    // Names the text table would escape or a shell would expand: none may be altered.
    const std::set<std::string> names{"Bob's docs", "  two  spaces ", "$(touch x) `y` *",
                                      "Ärger \\ back\\slash",
                                      "bad\xff"
                                      "byte"};
    for (const auto& n : names) {
        add(n);
    }
    const auto r = cli({"tasks", "list", "--names"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out), names);
    // Five names and five new lines: no name was split, joined or printed twice.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_F(TaskNamesCliTest, NoTasksPrintNothing) {
    add("gone");
    ASSERT_EQ(cli({"tasks", "remove", "gone"}).status, 0);
    const auto r = cli({"tasks", "list", "--names"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(TaskNamesCliTest, LeavesOutANameWithANewLineFromAnOlderFile) {
    add("kept");
    add("renamed");
    // The name with char(10) goes straight into the file, as an older file might hold it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(tree.path("tasks.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE tasks SET task_name = 'two' || char(10) || 'lines' "
                           "WHERE task_name = 'renamed'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const auto r = cli({"tasks", "list", "--names"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A name over two lines would break one-name-a-line reading, so only kept is printed and the
    // exit is still 0.
    EXPECT_EQ(r.out, "kept\n");
}

TEST_F(TaskNamesCliTest, RefusesJsonWithNames) {
    add("a");
    const auto r = cli({"tasks", "list", "--names", "--json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--json and --names exclude each other"), std::string::npos) << r.err;
}

} // namespace
} // namespace tavelin
