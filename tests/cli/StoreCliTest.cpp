/*
 * Drives the command-line program end to end against a temporary folder and task file, then checks
 * its exit status, what it prints and what TaskStore reads back. The program's task file comes
 * either from TAVELIN_DB in the environment or from a --db argument. The cases cover refused task
 * input, twenty processes creating one file at once, a corrupted file, a file another user cannot
 * write, serve reopening a file moved over its own, and the history command. Exit 0 means success,
 * 2 a refusal and 1 a run that failed, as the assertions use them.
 */
#include "core/tasks/TaskRunner.h"
#include "core/tasks/TaskStore.h"
#include "core/util/SystemClock.h"
#include "tests/cli/RunCli.h"
#include "tests/core/TempTree.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

// One row of the refusal table: the case name, the arguments and a fragment that must appear in
// stderr.
struct NameCase {
    const char* name;
    std::vector<std::string> args; // after "tasks add"; "@x" is tree.path("x")
    // Searched for as a substring, so it need not be the whole message.
    const char* error;
};

// gtest finds this through argument-dependent lookup, so failure output shows the case name
// instead of the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class TaskInputTest : public ::testing::TestWithParam<NameCase> {};

// Each case must exit 2, say why on stderr and leave the task list empty.
TEST_P(TaskInputTest, IsRefusedWithAClearMessageAndNothingSaved) {
    TempTree tree;
    // A real source folder, so the name cases are refused for the name and not for the source.
    tree.mkdir("src");
    std::vector<std::string> args{"tasks", "add"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const auto r = test::runCliIn(tree, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().error), std::string::npos) << r.err;
    // An empty JSON array followed by a newline proves no row was written by the refused add.
    EXPECT_EQ(test::runCliIn(tree, {"tasks", "list", "--json"}).out, "[]\n");
}

// The last argument names each instance after NameCase::name, so gtest needs those names unique
// and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, TaskInputTest,
    ::testing::Values(
        NameCase{"emptyName",
                 {"", "--source", "@src", "--destination", "@dst", "--every", "15 Min"},
                 "Please enter a task name!"},
        NameCase{"blankName",
                 {"   ", "--source", "@src", "--destination", "@dst", "--every", "15 Min"},
                 "Please enter a task name!"},
        NameCase{"newLineInTheName",
                 {"two\nlines", "--source", "@src", "--destination", "@dst", "--every", "15 Min"},
                 "control characters"},
        NameCase{"escapeInTheName",
                 {"red\x1b[31m", "--source", "@src", "--destination", "@dst", "--every", "15 Min"},
                 "control characters"},
        NameCase{"emptySource",
                 {"t", "--source", "", "--destination", "@dst", "--every", "15 Min"},
                 "need a folder"},
        NameCase{"emptyDestination",
                 {"t", "--source", "@src", "--destination", "", "--every", "15 Min"},
                 "need a folder"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Creating and upgrading the file wait for each other as every write does.
TEST(StoreCliTest, TwentyAddsAtOnceOnAFileThatDoesNotExistYetAllSucceed) {
    TempTree tree;
    const std::map<std::string, std::string> env{{"TAVELIN_DB", tree.path("new/tasks.db")}};
    std::vector<test::Spawned> adds;
    // All twenty are started before any is waited on, so they race to create and open the same new
    // file.
    for (int i = 0; i < 20; ++i) {
        adds.push_back(
            test::spawnCli({"tasks", "add", "task " + std::to_string(i), "--source", tree.root(),
                            "--destination", tree.path("out"), "--every", "15 Min"},
                           env));
    }
    // Waited on in start order; closing both pipe ends after each exit keeps descriptors from
    // piling up over the loop.
    for (auto& a : adds) {
        EXPECT_EQ(a.waitExit(30), 0) << a.err();
        ::close(a.outFd);
        ::close(a.errFd);
    }
    auto store = TaskStore::open(tree.path("new/tasks.db"));
    ASSERT_TRUE(store.has_value());
    // Exactly twenty rows means no add was lost or overwritten by another.
    EXPECT_EQ(store->listTasks()->size(), 20u);
}

TEST(StoreCliTest, AFileWithADamagedPageIsRefusedForWritingAndReading) {
    TempTree tree;
    const std::string db = tree.path("tasks.db");
    {
        auto store = TaskStore::open(db);
        ASSERT_TRUE(store.has_value());
        // Three hundred long names make the file span many 4096-byte blocks, so its middle holds
        // task rows.
        for (int i = 0; i < 300; ++i) {
            TaskRecord r;
            r.task_name = "task " + std::to_string(i) + std::string(100, 'x');
            r.task_source = "/src";
            r.task_destination = "/dst";
            r.task_interval = "01:00";
            ASSERT_TRUE(store->addTask(r, SystemClock().instant()));
        }
    }
    // TRUNCATE checkpoints the write-ahead log into the main file and empties the log, so the
    // damage below hits data the program must read; this needs the sqlite3 shell on the path.
    ASSERT_EQ(
        std::system(("sqlite3 '" + db + "' 'PRAGMA wal_checkpoint(TRUNCATE)' >/dev/null").c_str()),
        0);
    {
        // Garbage over the header of a page in the middle of the file, where the task rows are.
        const auto size = static_cast<std::streamoff>(test::fileBytes(db).size());
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        // Half the size, rounded down to a multiple of 4096: a 1,200,000-byte file gives 600,000,
        // then 146 whole blocks, so offset 598,016.
        f.seekp(size / 2 / 4096 * 4096);
        f << std::string(64, '\x5a');
    }
    // Snapshot taken after the damage, to prove the program writes nothing to the file afterwards.
    const std::string before = test::fileBytes(db);
    const std::map<std::string, std::string> env{{"TAVELIN_DB", db}};
    const auto add = test::runCli(
        {"tasks", "add", "new", "--source", "/a", "--destination", "/b", "--every", "15 Min"}, env);
    EXPECT_EQ(add.status, 2);
    EXPECT_NE(add.err.find("is damaged"), std::string::npos) << add.err;
    // Listing is refused too, not only adding.
    EXPECT_EQ(test::runCli({"tasks", "list"}, env).status, 2);
    // EXPECT_TRUE on == keeps a failure from printing both whole binary files.
    EXPECT_TRUE(test::fileBytes(db) == before); // left byte for byte
}

TEST(StoreCliTest, AFileTheUserCannotWriteCanBeListedAndAddingSaysWhy) {
    // runCliAsNobody runs the program as another user, which only root can do.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as another user";
    }
    TempTree tree;
    ::chmod(tree.root().c_str(), 0755); // root's folder: nobody cannot write in it
    const std::string db = tree.path("tasks.db");
    // Created as root, so the other user owns neither the file nor its folder.
    ASSERT_EQ(test::runCli({"tasks", "add", "mine", "--source", "/a", "--destination", "/b",
                            "--every", "15 Min", "--db", db})
                  .status,
              0);
    ::chmod(db.c_str(), 0644);
    const auto list = test::runCliAsNobody({"tasks", "list", "--db", db});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("mine"), std::string::npos);
    const auto add = test::runCliAsNobody({"tasks", "add", "theirs", "--source", "/a",
                                           "--destination", "/b", "--every", "15 Min", "--db", db});
    // The read-only file gives its own message and exit 2 instead of a generic open failure.
    EXPECT_EQ(add.status, 2);
    EXPECT_NE(add.err.find("read-only for you"), std::string::npos) << add.err;
}

TEST(StoreCliTest, ServeOpensAReplacedTaskFileAgainAndRunsItsTasks) {
    TempTree tree;
    tree.write("docs/a.txt", "a");
    const std::string db = tree.path("tasks.db");
    const std::map<std::string, std::string> env{{"TAVELIN_DB", db}};
    // The old task's interval is two hours.
    ASSERT_EQ(test::runCli({"tasks", "add", "old", "--source", tree.path("docs"), "--destination",
                            tree.path("out-old"), "--every", "2  hrs"},
                           env)
                  .status,
              0);
    auto serve = test::startCli({"serve"}, env);
    // Gives serve time to open the original file before it is replaced.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A new file, as a restore from a backup would bring, moved over the old one.
    const std::string fresh = tree.path("fresh.db");
    ASSERT_EQ(
        test::runCli({"tasks", "add", "restored", "--source", tree.path("docs"), "--destination",
                      tree.path("out-restored"), "--every", "15 Min", "--db", fresh})
            .status,
        0);
    // Pushes the restored task's next run one minute into the past, so it is due as soon as serve
    // reads the new file instead of fifteen minutes later.
    ASSERT_EQ(std::system(("sqlite3 '" + fresh +
                           "' \"UPDATE tasks SET task_nextdate = unixepoch('now', '-1 minute')\" "
                           ">/dev/null")
                              .c_str()),
              0);
    // rename swaps the directory entry in one step; serve's open handle still refers to the old
    // file, so the restored task can run only if serve opens the path again.
    ASSERT_EQ(::rename(fresh.c_str(), db.c_str()), 0);
    bool ran = false;
    // Polls up to 100 times at 100 ms, about ten seconds, for the copied file.
    for (int i = 0; i < 100 && !ran; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ran = tree.exists("out-restored/a.txt");
    }
    EXPECT_TRUE(ran) << serve->out() << serve->err();
    EXPECT_NE(serve->err().find("was replaced; opened it again"), std::string::npos)
        << serve->err();
    serve->stop();
    // serve must exit 0 within 3.0 after being stopped.
    EXPECT_EQ(serve->waitExit(3.0), 0);
}

} // namespace
} // namespace tavelin

namespace tavelin {
namespace {

TEST(HistoryCliTest, ShowsTheRunsNewestFirstAsATableOrJson) {
    TempTree tree;
    tree.write("docs/a.txt", "aaa");
    const std::map<std::string, std::string> env{{"TAVELIN_DB", tree.path("tasks.db")}};
    ASSERT_EQ(test::runCli({"tasks", "add", "docs", "--source", tree.path("docs"), "--destination",
                            tree.path("out"), "--every", "15 Min"},
                           env)
                  .status,
              0);
    // The first run copies the three-byte file and succeeds.
    ASSERT_EQ(test::runCli({"tasks", "run", "docs"}, env).status, 0);
    ::rename(tree.path("docs").c_str(), tree.path("gone").c_str());
    // With the source folder renamed away the second run fails and exits 1.
    ASSERT_EQ(test::runCli({"tasks", "run", "docs"}, env).status, 1);

    const auto json = test::runCli({"tasks", "history", "docs", "--json"}, env);
    EXPECT_EQ(json.status, 0);
    // Newest first: the failed run must precede the OK run, times are ISO 8601 with a UTC offset,
    // and the failure lists the source folder as its error path.
    const std::regex shape(
        R"(\[\{"task_name":"docs","window":false,"trigger":"manual",)"
        R"("started":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d",)"
        R"("ended":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d","status":"Failed","scanned":0,"copied":0,)"
        R"("failed":1,"bytes":0,"errors":\[\{"path":".*/docs","error":"cannot open source folder .*"\}\]\},)"
        R"(\{"task_name":"docs","window":false,"trigger":"manual",.*"status":"OK","scanned":1,"copied":1,"failed":0,)"
        R"("bytes":3,"errors":\[\]\}\]\n)");
    // regex_match must cover the whole output, trailing newline included.
    EXPECT_TRUE(std::regex_match(json.out, shape)) << json.out;

    // Without a task name the history covers every task; --limit 1 keeps only the newest run.
    const auto limited = test::runCli({"tasks", "history", "--limit", "1"}, env);
    EXPECT_EQ(limited.status, 0);
    EXPECT_NE(limited.out.find("STARTED"), std::string::npos) << limited.out;
    EXPECT_NE(limited.out.find("Failed"), std::string::npos);
    // The spaces around OK match the status column only, not other words containing those letters.
    EXPECT_EQ(limited.out.find(" OK "), std::string::npos); // only the newest run
    // Each failure is printed on its own line under the run, indented by four spaces, as path then
    // message.
    EXPECT_NE(limited.out.find("    " + tree.path("docs") + ": cannot open source folder"),
              std::string::npos)
        << limited.out;

    const auto unknown = test::runCli({"tasks", "history", "nobody"}, env);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no task named 'nobody'"), std::string::npos);

    // A run of the window's own selection, as the window records it.
    {
        auto store = TaskStore::open(tree.path("tasks.db"));
        ASSERT_TRUE(store.has_value());
        RunResult run;
        run.failures.push_back(FileFailure{"/home/bob/x.txt", "cannot read: Permission denied"});
        const Instant now = SystemClock().instant();
        // windowEntryFor turns a RunResult with one failure into a history entry that belongs to
        // no task, with the same start and end instant.
        ASSERT_TRUE(store->recordWindowRun(TaskRunner::windowEntryFor(run, "/home/bob", now, now)));
    }
    const auto window = test::runCli({"tasks", "history", "--window"}, env);
    EXPECT_EQ(window.status, 0);
    // --window shows only these entries; the task column reads "(this window)".
    EXPECT_NE(window.out.find("(this window)  window   Failed"), std::string::npos) << window.out;
    EXPECT_NE(window.out.find("    /home/bob/x.txt: cannot read: Permission denied"),
              std::string::npos)
        << window.out;
    EXPECT_EQ(window.out.find("docs"), std::string::npos) << window.out;
    const auto all = test::runCli({"tasks", "history", "--json"}, env);
    // In JSON a window entry has an empty task_name, window true and trigger "window".
    EXPECT_NE(all.out.find("{\"task_name\":\"\",\"window\":true,\"trigger\":\"window\""),
              std::string::npos)
        << all.out;
    // A task name together with --window is refused with exit 2.
    EXPECT_EQ(test::runCli({"tasks", "history", "docs", "--window"}, env).status, 2);
}

} // namespace
} // namespace tavelin
