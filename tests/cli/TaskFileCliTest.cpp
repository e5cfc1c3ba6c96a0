/*
 * Drives the built command-line tool against task files that are missing, open to other users,
 * swapped, deleted or damaged, and checks the exit status, the message and that the file is left
 * as it was. Small helpers stat paths, run statements through the sqlite3 shell, poll a condition,
 * and bound a command that may keep running. Each test builds its own TempTree, so no two tests
 * share a file. Tests that rely on the default location set TAVELIN_DB empty and point HOME and
 * XDG_DATA_HOME into the tree, so the default file can only appear inside it.
 */
#include "tests/cli/RunCli.h"
#include "tests/core/TempTree.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

// Uses lstat, so a symbolic link counts as present even when its target is gone; any failure
// counts as absent.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Keeps the permission, setuid, setgid and sticky bits; 0 when stat fails, so a missing path never
// matches 0600 or 0700.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The db path is single-quoted and the statement double-quoted for the shell, so statements here
// use only single quotes inside. A non-zero exit fails the test through ASSERT, which returns only
// from this helper and not from the calling test.
void sql(const std::string& db, const std::string& statement) {
    ASSERT_EQ(std::system(("sqlite3 '" + db + "' \"" + statement + "\" >/dev/null").c_str()), 0)
        << statement;
}

// The task's next run a minute ago: `serve` runs it on its first pass.
void makeDue(const std::string& db) {
    sql(db, "UPDATE tasks SET task_nextdate = unixepoch('now', '-1 minute')");
}

// Polls every 100 ms, seconds * 10 times (5 s gives 50 tries), then checks once more so a
// condition that turned true during the last sleep still counts.
bool waitFor(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// A command that may not end by itself (serve): -1 when it was still running after `seconds`.
test::CliOutput runBounded(const std::vector<std::string>& args, double seconds) {
    auto started = test::startCli(args);
    test::CliOutput r;
    r.status = started->waitExit(seconds);
    // waitExit returns -1 on timeout; the process is then stopped and given up to 5 s, and its
    // output is still collected so the test can check what it printed before.
    if (r.status == -1) {
        started->stop();
        started->waitExit(5);
    }
    r.out = started->out();
    r.err = started->err();
    return r;
}

// Each task copies tree/docs into its own out-<name> folder, so a test learns whether a task ran
// by checking whether that folder appeared.
std::vector<std::string> addArgs(const TempTree& tree, const std::string& name,
                                 const std::string& db) {
    return {"tasks",
            "add",
            name,
            "--source",
            tree.path("docs"),
            "--destination",
            tree.path("out-" + name),
            "--every",
            "2  hrs",
            "--db",
            db};
}

// The commands that only read the file (or change a task that would have to be in it).
struct CommandCase {
    // Shown as the test name suffix through PrintTo and the name generator.
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// run and remove name a task 'x', which these tests never add, so with no file they can only
// report it missing.
const auto kReaders = ::testing::Values(
    CommandCase{"list", {"tasks", "list"}}, CommandCase{"listNames", {"tasks", "list", "--names"}},
    CommandCase{"history", {"tasks", "history"}}, CommandCase{"run", {"tasks", "run", "x"}},
    CommandCase{"remove", {"tasks", "remove", "x"}});

class MissingTaskFileTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(MissingTaskFileTest, ANamedFileThatIsNotThereIsSaidAndNothingIsMade) {
    TempTree tree;
    // Its parent folders don't exist either, so any attempt to make the file would leave new
    // entries in the tree.
    const std::string db = tree.path("no/such/dir/x.db");
    auto args = GetParam().args;
    // The same missing file is given two ways: --db with TAVELIN_DB emptied, then TAVELIN_DB
    // alone; both must exit 2 and name the path.
    args.insert(args.end(), {"--db", db});
    for (const auto& [how, r] :
         {std::pair{"--db", test::runCli(args, {{"TAVELIN_DB", ""}})},
          std::pair{"TAVELIN_DB", test::runCli(GetParam().args, {{"TAVELIN_DB", db}})}}) {
        EXPECT_EQ(r.status, 2) << how;
        EXPECT_NE(r.err.find("no task file at '" + db + "'"), std::string::npos)
            << how << ": " << r.err;
    }
    // An empty listing means neither run made a folder or file.
    EXPECT_EQ(tree.list(""), "");
}

TEST_P(MissingTaskFileTest, TheDefaultFileNotThereYetHasNoTasksAndNothingIsMade) {
    TempTree tree;
    // TAVELIN_DB is empty and HOME and XDG_DATA_HOME lie in the empty tree, so the default
    // location resolves to a path that is not there yet.
    const auto r = test::runCli(
        GetParam().args,
        {{"TAVELIN_DB", ""}, {"HOME", tree.path("home")}, {"XDG_DATA_HOME", tree.path("data")}});
    // Only run and remove have 'x' as third argument; they exit 2 for the unknown task, while list
    // and history succeed with nothing.
    const bool namesATask = GetParam().args.size() > 2 && GetParam().args[2] == "x";
    EXPECT_EQ(r.status, namesATask ? 2 : 0) << r.err;
    if (namesATask) {
        EXPECT_NE(r.err.find("no task named 'x'"), std::string::npos) << r.err;
    }
    EXPECT_EQ(tree.list(""), "");
}

INSTANTIATE_TEST_SUITE_P(Table, MissingTaskFileTest, kReaders,
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TaskFileCliTest, OnlyAddingMakesTheDefaultFileAndOnlyItsOwnerMayReadIt) {
    TempTree tree;
    const std::map<std::string, std::string> env{
        {"TAVELIN_DB", ""}, {"HOME", tree.path("home")}, {"XDG_DATA_HOME", tree.path("data")}};
    // serve --help runs first and must not make the file; the checks below see only what add made.
    EXPECT_EQ(test::runCli({"serve", "--help"}, env).status, 0);
    const auto add = test::runCli({"tasks", "add", "t", "--source", tree.root(), "--destination",
                                   tree.path("out"), "--every", "15 Min"},
                                  env);
    ASSERT_EQ(add.status, 0) << add.err;
    // With XDG_DATA_HOME set, the default file lives in its Tavelin folder.
    const std::string db = tree.path("data/Tavelin/tasks.db");
    // Only the owner may reach it: 0600 on the file and 0700 on the folder made for it.
    EXPECT_EQ(modeOf(db), 0600u);
    EXPECT_EQ(modeOf(tree.path("data/Tavelin")), 0700u);
    EXPECT_EQ(test::runCli({"tasks", "list", "--names"}, env).out, "t\n");
}

// A task file that others can change is refused by every command that reads it.
class UntrustedTaskFileTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(UntrustedTaskFileTest, InAFolderOthersCanWriteItIsRefusedAndLeftAsItIs) {
    TempTree tree;
    tree.write("docs/a.txt", "a");
    const std::string db = tree.path("shared/tasks.db");
    tree.mkdir("shared");
    ASSERT_EQ(test::runCli(addArgs(tree, "x", db)).status, 0);
    makeDue(db);
    // The task is added and made due while 'shared' still has its default mode; only then is the
    // folder opened to everyone, so each refusal below comes from the folder check.
    ASSERT_EQ(::chmod(tree.path("shared").c_str(), 0777), 0);
    // A refused command must leave the file byte for byte as it was.
    const std::string before = test::fileBytes(db);
    auto args = GetParam().args;
    args.insert(args.end(), {"--db", db});
    // Bounded because serve would keep running if it accepted the file; 5 s covers every case in
    // the table.
    const auto r = runBounded(args, 5);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("refusing task file '" + db + "': the folder '" + tree.path("shared") +
                         "' can be changed by other users (mode 0777)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    // The task is due, so a missing out-x folder shows that neither serve nor run copied anything.
    EXPECT_FALSE(tree.exists("out-x"));
    EXPECT_TRUE(test::fileBytes(db) == before);
}

// add is only in this table: with a missing file it makes one, but with an untrusted one it must
// refuse like every reader.
INSTANTIATE_TEST_SUITE_P(Table, UntrustedTaskFileTest,
                         ::testing::Values(CommandCase{"list", {"tasks", "list"}},
                                           CommandCase{"history", {"tasks", "history"}},
                                           CommandCase{"run", {"tasks", "run", "x"}},
                                           CommandCase{"remove", {"tasks", "remove", "x"}},
                                           CommandCase{"add",
                                                       {"tasks", "add", "y", "--source", "/a",
                                                        "--destination", "/b", "--every",
                                                        "15 Min"}},
                                           CommandCase{"serve", {"serve"}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Another user's file put in place of the task file while `serve` runs (a "restore" of a
// file they made in a shared folder): none of its tasks runs.
TEST(TaskFileCliTest, ServeRunsNothingOfAnotherUsersFilePutInPlace) {
    // Making a file owned by another uid needs root, plus setpriv to run the tool as uid and gid
    // 65534.
    if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0) {
        GTEST_SKIP() << "needs root and setpriv to make a file as another user";
    }
    TempTree tree;
    tree.write("docs/a.txt", "a");
    // The other user must be able to pass through the root folder to reach drop and docs.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    tree.mkdir("drop");
    // With every user allowed to write, uid 65534 can make its own file next to the task file.
    ASSERT_EQ(::chmod(tree.path("drop").c_str(), 01777), 0); // like /tmp
    const std::string db = tree.path("drop/tasks.db");
    ASSERT_EQ(test::runCli(addArgs(tree, "mine", db)).status, 0);
    const std::string theirs = tree.path("drop/theirs.db");
    // TAVELIN_CLI_PATH is the built tool; run under the other uid it makes theirs.db, owned by
    // that uid.
    ASSERT_EQ(std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups " TAVELIN_CLI_PATH
                           " tasks add theirs --source '" +
                           tree.path("docs") + "' --destination '" + tree.path("out-theirs") +
                           "' --every '15 Min' --db '" + theirs + "' >/dev/null")
                              .c_str()),
              0);
    makeDue(theirs);
    auto serve = test::startCli({"serve", "--db", db});
    // Half a second for serve to open db; rename then swaps in the other file under the same path
    // in one step.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(::rename(theirs.c_str(), db.c_str()), 0);
    // serve must report the owner within 5 s; the following 1.5 s give the due task of that file
    // time in which it must not run.
    EXPECT_TRUE(waitFor(
        [&] {
            return serve->err().find("belongs to another user (uid 65534)") != std::string::npos;
        },
        5))
        << serve->err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(tree.exists("out-theirs"));
    serve->stop();
    // Exit status 0 after stop shows that refusing the file did not end serve.
    EXPECT_EQ(serve->waitExit(3.0), 0);
}

// Deleted while `serve` runs, the file is not made again; a backup put back in its place is
// read as it is, not through the old file's write-ahead log.
TEST(TaskFileCliTest, ADeletedTaskFileStaysGoneUntilABackupIsPutBackAndThatRuns) {
    TempTree tree;
    tree.write("docs/a.txt", "a");
    const std::string db = tree.path("tasks.db");
    ASSERT_EQ(test::runCli(addArgs(tree, "old", db)).status, 0);
    const std::string backup = tree.path("backup.db");
    // A second file with a task named restored, made due, serves as the backup copied in later.
    ASSERT_EQ(test::runCli(addArgs(tree, "restored", backup)).status, 0);
    makeDue(backup);
    auto serve = test::startCli({"serve", "--db", db});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // serve has the file open with a write-ahead log by now, so a -wal file sits beside it.
    ASSERT_TRUE(exists(db + "-wal"));
    ASSERT_EQ(::unlink(db.c_str()), 0);
    EXPECT_TRUE(waitFor([&] { return serve->err().find("was deleted") != std::string::npos; }, 5))
        << serve->err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // After the deletion, serve must neither make the file again nor leave its -wal or -shm
    // behind.
    EXPECT_FALSE(exists(db));
    EXPECT_FALSE(exists(db + "-wal"));
    EXPECT_FALSE(exists(db + "-shm"));
    // cp makes a new file at the old path; read through the old log it would show task old, but
    // the listing below expects only restored.
    ASSERT_EQ(std::system(("cp '" + backup + "' '" + db + "'").c_str()), 0);
    // 10 s for serve to notice the file and run its due task.
    EXPECT_TRUE(waitFor([&] { return tree.exists("out-restored/a.txt"); }, 10))
        << serve->out() << serve->err();
    EXPECT_EQ(test::runCli({"tasks", "list", "--names", "--db", db}).out, "restored\n");
    serve->stop();
    EXPECT_EQ(serve->waitExit(3.0), 0);
}

// A damaged page anywhere (here in the run history) is refused by every open that writes; a
// listing, which reads only the tasks, still works.
TEST(TaskFileCliTest, ADamagedHistoryPageIsRefusedForWriting) {
    TempTree tree;
    tree.write("docs/a.txt", "a");
    const std::string db = tree.path("tasks.db");
    ASSERT_EQ(test::runCli(addArgs(tree, "t", db)).status, 0);
    // 3000 history rows make task_runs span many leaf pages; the TRUNCATE checkpoint moves them
    // from the log into the main file, so the damage below lands in a page the file really holds.
    sql(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO task_runs (task_name, run_trigger, run_started, run_ended, run_status, "
            "run_scanned, run_copied, run_failed, run_bytes) SELECT 't', 'schedule', "
            "1767225600, 1767225601, 'Success', i, i, 0, i FROM n; "
            "PRAGMA wal_checkpoint(TRUNCATE);");
    std::string page;
    {
        // dbstat gives the page number of the eleventh leaf page of task_runs (OFFSET 10), so the
        // tasks table itself stays intact.
        FILE* p = ::popen(("sqlite3 '" + db +
                           "' \"SELECT pageno FROM dbstat WHERE name = 'task_runs' AND "
                           "pagetype = 'leaf' LIMIT 1 OFFSET 10\"")
                              .c_str(),
                          "r");
        ASSERT_NE(p, nullptr);
        char buf[32] = {};
        // fgets keeps the trailing newline; std::stol below reads the leading digits and stops
        // there.
        ASSERT_NE(std::fgets(buf, sizeof buf, p), nullptr);
        ::pclose(p);
        page = buf;
    }
    {
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        // With 4096-byte pages, page n starts at (n - 1) * 4096: page 12 starts at 45056, where 64
        // bytes are overwritten.
        f.seekp((std::stol(page) - 1) * 4096);
        f << std::string(64, '\x5a');
    }
    const std::string before = test::fileBytes(db);
    const auto add = test::runCli({"tasks", "add", "new", "--source", "/a", "--destination", "/b",
                                   "--every", "15 Min", "--db", db});
    EXPECT_EQ(add.status, 2);
    EXPECT_NE(add.err.find("is damaged"), std::string::npos) << add.err;
    const auto remove = test::runCli({"tasks", "remove", "t", "--db", db});
    EXPECT_EQ(remove.status, 2);
    EXPECT_NE(remove.err.find("is damaged"), std::string::npos) << remove.err;
    // Bounded because serve would keep running if it accepted the file.
    const auto serve = runBounded({"serve", "--db", db}, 5);
    EXPECT_EQ(serve.status, 2);
    EXPECT_NE(serve.err.find("is damaged"), std::string::npos) << serve.err;
    // list reads only the tasks table, so the damaged history page never reaches it.
    const auto list = test::runCli({"tasks", "list", "--names", "--db", db});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "t\n");
    EXPECT_TRUE(test::fileBytes(db) == before); // left byte for byte
}

} // namespace
} // namespace tavelin
