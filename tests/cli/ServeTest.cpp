#include "core/util/SystemClock.h"
#include "tests/cli/RunCli.h"
#include "tests/core/LoopMount.h"
#include "tests/core/TempTree.h"

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

std::string query(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_busy_timeout(h, 5000);
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0) != nullptr) {
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
}

template <class Pred> bool waitFor(Pred pred, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 20); ++i) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

// A missed run of a task that catches up is made up at once; another task just moves on, and
// no task shows a last run that never happened.
TEST(ServeTest, AtStartAMissedRunIsCaughtUpAndOtherTasksMoveOn) {
    TempTree tree;
    tree.write("docs/a.txt", "a");
    const std::map<std::string, std::string> env{{"TAVELIN_DB", tree.path("tasks.db")}};
    for (const auto& [name, extra] :
         {std::pair<std::string, std::string>{"caught", ""}, {"later", "--no-catch-up"}}) {
        std::vector<std::string> args{"tasks",
                                      "add",
                                      name,
                                      "--source",
                                      tree.path("docs"),
                                      "--destination",
                                      tree.path("out-" + name),
                                      "--every",
                                      "15 Min"};
        if (!extra.empty()) {
            args.push_back(extra);
        }
        ASSERT_EQ(test::runCli(args, env).status, 0);
    }
    // Both were due two hours ago, while nothing ran them.
    const auto missed = std::to_string(SystemClock().instant().seconds - 7200);
    const auto lastRun = std::to_string(SystemClock().instant().seconds - 8100);
    query(tree.path("tasks.db"),
          "UPDATE tasks SET task_nextdate = " + missed + ", task_lastdate = " + lastRun);

    auto serve = test::startCli({"serve"}, env);
    EXPECT_TRUE(
        waitFor([&] { return serve->out().find("caught -:- OK") != std::string::npos; }, 10))
        << serve->out() << serve->err();
    EXPECT_EQ(tree.read("out-caught/a.txt"), "a");
    serve->stop();
    EXPECT_EQ(serve->waitExit(3.0), 0);
    EXPECT_FALSE(tree.exists("out-later"));
    EXPECT_EQ(
        query(tree.path("tasks.db"), "SELECT task_lastdate FROM tasks WHERE task_name = 'later'"),
        lastRun);
    EXPECT_GT(std::stoll(query(tree.path("tasks.db"),
                               "SELECT task_nextdate FROM tasks WHERE task_name = 'later'")),
              SystemClock().instant().seconds);
}

// The drive a task was saved for is unplugged: its empty mount point receives nothing, and the
// task runs as soon as the drive is mounted again.
TEST(ServeTest, AnUnpluggedDriveGetsNothingAndItsTaskRunsWhenItIsBack) {
    TempTree tree;
    test::LoopMount usb(tree.path("usb.img"), tree.path("usb"), "mkfs.ext4 -q -F", "16M");
    if (!usb.problem().empty()) {
        GTEST_SKIP() << usb.problem();
    }
    tree.write("docs/a.txt", "a");
    const std::map<std::string, std::string> env{{"TAVELIN_DB", tree.path("tasks.db")}};
    ASSERT_EQ(test::runCli({"tasks", "add", "stick", "--source", tree.path("docs"), "--destination",
                            tree.path("usb/backup"), "--every", "15 Min"},
                           env)
                  .status,
              0);
    ASSERT_TRUE(usb.unmount());
    query(tree.path("tasks.db"), "UPDATE tasks SET task_nextdate = " +
                                     std::to_string(SystemClock().instant().seconds - 60));

    auto serve = test::startCli({"serve"}, env);
    EXPECT_TRUE(waitFor(
        [&] {
            return serve->out().find("stick -:- Failed -:- ") != std::string::npos &&
                   serve->out().find("destination drive is not connected") != std::string::npos;
        },
        10))
        << serve->out() << serve->err();
    EXPECT_FALSE(tree.exists("usb/backup"));
    EXPECT_EQ(query(tree.path("tasks.db"), "SELECT task_success FROM tasks"), "Failed");

    ASSERT_TRUE(usb.mount());
    EXPECT_TRUE(waitFor([&] { return tree.exists("usb/backup/a.txt"); }, 10)) << serve->out();
    EXPECT_TRUE(waitFor([&] { return serve->out().find("stick -:- OK") != std::string::npos; }, 5))
        << serve->out();
    serve->stop();
    EXPECT_EQ(serve->waitExit(3.0), 1); // a run failed during its life
}

// A task that runs when its drive is plugged in: nothing while the drive stays, one run with
// the trigger "drive" when it is unmounted and mounted again, and one more when it comes back
// while serve was not running (serve had seen it go).
TEST(ServeTest, AnOnDriveTaskRunsWhenItsDriveIsMountedAgainAlsoAcrossARestart) {
    TempTree tree;
    test::LoopMount usb(tree.path("usb.img"), tree.path("usb"), "mkfs.ext4 -q -F", "16M");
    if (!usb.problem().empty()) {
        GTEST_SKIP() << usb.problem();
    }
    tree.write("docs/a.txt", "a");
    const std::string db = tree.path("tasks.db");
    const std::map<std::string, std::string> env{{"TAVELIN_DB", db}};
    ASSERT_EQ(test::runCli({"tasks", "add", "stick", "--source", tree.path("docs"), "--destination",
                            tree.path("usb/backup"), "--every", "2 hrs", "--on-drive"},
                           env)
                  .status,
              0);
    const auto driveRuns = [&] {
        return query(db, "SELECT count(*) FROM task_runs WHERE run_trigger = 'drive' AND "
                         "run_status = 'OK'");
    };
    const auto markedAway = [&] { return query(db, "SELECT task_driveabsent FROM tasks") == "1"; };

    auto serve = test::startCli({"serve"}, env);
    // There since it was saved: no run at the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(serve->out(), "");
    EXPECT_FALSE(tree.exists("usb/backup"));

    ASSERT_TRUE(usb.unmount());
    EXPECT_TRUE(waitFor(markedAway, 10)) << serve->err();
    ASSERT_TRUE(usb.mount());
    EXPECT_TRUE(waitFor([&] { return tree.exists("usb/backup/a.txt"); }, 10)) << serve->out();
    EXPECT_TRUE(waitFor([&] { return driveRuns() == "1"; }, 5)) << serve->out();
    EXPECT_FALSE(markedAway());

    // Seen going by this serve, back while none ran: the next serve runs it at its start.
    ASSERT_TRUE(usb.unmount());
    EXPECT_TRUE(waitFor(markedAway, 10)) << serve->err();
    serve->stop();
    EXPECT_EQ(serve->waitExit(3.0), 0);
    tree.write("docs/b.txt", "b");
    ASSERT_TRUE(usb.mount());
    serve = test::startCli({"serve"}, env);
    EXPECT_TRUE(waitFor([&] { return tree.exists("usb/backup/b.txt"); }, 10))
        << serve->out() << serve->err();
    EXPECT_TRUE(waitFor([&] { return driveRuns() == "2"; }, 5)) << serve->out();
    serve->stop();
    EXPECT_EQ(serve->waitExit(3.0), 0);
    EXPECT_EQ(query(db, "SELECT count(*) FROM task_runs"), "2");
}

// A task that copies on change: a saved file is copied once the source has been quiet for the
// settle time, and the run is in the history as a change run.
TEST(ServeTest, ASavedFileIsCopiedSoonAfterTheSourceIsQuiet) {
    TempTree tree;
    tree.mkdir("thesis");
    const std::map<std::string, std::string> env{{"TAVELIN_DB", tree.path("tasks.db")}};
    ASSERT_EQ(test::runCli({"tasks", "add", "thesis", "--source", tree.path("thesis"),
                            "--destination", tree.path("backup"), "--every", "2  hrs",
                            "--subfolders", "--on-change", "--settle", "1"},
                           env)
                  .status,
              0);
    const auto listed = test::runCli({"tasks", "list", "--json"}, env);
    EXPECT_NE(listed.out.find("\"task_onchange\":true,\"task_settle\":1"), std::string::npos)
        << listed.out;
    auto serve = test::startCli({"serve"}, env);
    ASSERT_TRUE(
        waitFor([&] { return serve->err().find("running the tasks") != std::string::npos; }, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // its watch is set up
    tree.write("thesis/chapter 1.odt", "draft");
    EXPECT_TRUE(waitFor([&] { return tree.exists("backup/chapter 1.odt"); }, 10))
        << serve->out() << serve->err();
    tree.write("thesis/notes/idea.txt", "a new folder too");
    EXPECT_TRUE(waitFor([&] { return tree.exists("backup/notes/idea.txt"); }, 10))
        << serve->out() << serve->err();
    serve->stop();
    EXPECT_EQ(serve->waitExit(3.0), 0);
    const auto history = test::runCli({"tasks", "history", "thesis", "--json"}, env);
    EXPECT_NE(history.out.find("\"trigger\":\"change\""), std::string::npos) << history.out;
}

std::map<std::string, std::string> onChangeTask(const TempTree& tree, const std::string& settle) {
    const std::map<std::string, std::string> env{{"TAVELIN_DB", tree.path("tasks.db")}};
    const auto added = test::runCli({"tasks", "add", "thesis", "--source", tree.path("thesis"),
                                     "--destination", tree.path("backup"), "--every", "2  hrs",
                                     "--subfolders", "--on-change", "--settle", settle},
                                    env);
    EXPECT_EQ(added.status, 0) << added.err;
    return env;
}

// Two schedulers on one task file both see every change; it is copied once, and no run fails
// for the other's copy.
TEST(ServeTest, TwoServesOnOneTaskFileRunEachChangeOnce) {
    TempTree tree;
    tree.mkdir("thesis");
    const auto env = onChangeTask(tree, "2");
    auto first = test::spawnCli({"serve"}, env);
    auto second = test::spawnCli({"serve"}, env);
    for (auto* serve : {&first, &second}) {
        ASSERT_TRUE(waitFor(
            [&] { return serve->err().find("running the tasks") != std::string::npos; }, 10))
            << serve->err();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // their watches are set up
    const std::string chapter(4 * 1024 * 1024, 'c');
    for (int i = 0; i < 3; ++i) {
        const std::string name = "chapter " + std::to_string(i) + ".odt";
        tree.write("thesis/" + name, chapter);
        EXPECT_TRUE(waitFor([&] { return tree.exists("backup/" + name); }, 10)) << first.err();
        // Both have passed their settle time since: a second run would have started.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    }
    for (auto* serve : {&first, &second}) {
        ::kill(serve->pid, SIGTERM);
        EXPECT_EQ(serve->waitExit(5.0), 0) << serve->out() << serve->err();
    }
    const std::string db = tree.path("tasks.db");
    EXPECT_EQ(query(db, "SELECT COUNT(*) FROM task_runs WHERE run_trigger = 'change'"), "3")
        << first.out() << second.out();
    EXPECT_EQ(query(db, "SELECT COUNT(*) FROM task_runs WHERE run_status <> 'OK'"), "0");
}

std::string libfaketime() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/faketime/libfaketime.so.1"}) {
        if (std::filesystem::exists(path)) {
            return path;
        }
    }
    return {};
}

// What a spawned serve needs to run `offset` seconds from now in Berlin under libfaketime.
// libfaketime is preloaded ahead of a sanitizer's runtime, which then must not insist on
// coming first.
void fakeBerlinTime(std::map<std::string, std::string>& env, const std::string& library,
                    std::int64_t offset) {
    env["TZ"] = "Europe/Berlin";
    env["LD_PRELOAD"] = library;
    env["FAKETIME"] = (offset >= 0 ? "+" : "") + std::to_string(offset) + "s";
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
}

// The wall clock goes back an hour (the autumn change in Berlin) between a change and the end
// of its settle time: the run still starts once the source has been quiet for the settle time.
TEST(ServeTest, TheWallClockGoingBackDoesNotHoldAChangeRun) {
    const std::string faketime = libfaketime();
    if (faketime.empty() || !std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) {
        GTEST_SKIP() << "libfaketime (package libfaketime) and tzdata are needed";
    }
    TempTree tree;
    tree.mkdir("thesis");
    auto env = onChangeTask(tree, "3");
    // 2026-10-25 03:00 CEST, when the clocks go back to 02:00 CET, comes 8 s after the start.
    const std::time_t clockChange = 1792890000;
    const auto offset = clockChange - 8 - std::time(nullptr);
    fakeBerlinTime(env, faketime, offset);
    const auto started = std::chrono::steady_clock::now();
    auto serve = test::spawnCli({"serve"}, env);
    ASSERT_TRUE(
        waitFor([&] { return serve.err().find("running the tasks") != std::string::npos; }, 10))
        << serve.err();
    const auto writeAt = started + std::chrono::milliseconds(5500); // 02:59:57.5 CEST
    if (std::chrono::steady_clock::now() > writeAt - std::chrono::milliseconds(1000)) {
        ::kill(serve.pid, SIGTERM);
        serve.waitExit(5.0);
        GTEST_SKIP() << "serve took too long to start to write before the clock change";
    }
    std::this_thread::sleep_until(writeAt);
    tree.write("thesis/a.txt", "written at 02:59:57 CEST");
    // Settled at 03:00:00.5 CEST, which is 02:00:00.5 CET.
    EXPECT_TRUE(waitFor([&] { return tree.exists("backup/a.txt"); }, 10))
        << serve.out() << serve.err();
    ::kill(serve.pid, SIGTERM);
    EXPECT_EQ(serve.waitExit(5.0), 0) << serve.err();
}

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class ServeSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ServeSignalTest, RunsADueTaskRecordsItAndStopsCleanlyOnTheSignal) {
    TempTree tree;
    tree.write("docs/a.odt", "report");
    const std::map<std::string, std::string> env{{"TAVELIN_DB", tree.path("db/tasks.db")}};
    const auto added = test::runCli({"tasks", "add", "Bob's docs", "--source", tree.path("docs"),
                                     "--destination", tree.path("usb/docs"), "--every", "15 Min",
                                     "--pattern", "*.odt;*.pdf", "--subfolders"},
                                    env);
    ASSERT_EQ(added.status, 0) << added.err;

    auto serve = test::spawnCli({"serve"}, env);
    ASSERT_TRUE(
        waitFor([&] { return serve.err().find("running the tasks") != std::string::npos; }, 10))
        << serve.err();
    // The fixture: the task falls due two seconds from now.
    const auto due = std::to_string(SystemClock().instant().seconds + 2);
    query(tree.path("db/tasks.db"),
          "UPDATE tasks SET task_nextdate = " + due + " WHERE task_name = 'Bob''s docs'");

    EXPECT_TRUE(waitFor([&] { return tree.exists("usb/docs/a.odt"); }, 10));
    EXPECT_TRUE(waitFor(
        [&] { return serve.out().find("Bob's docs -:- OK -:- Last run @") != std::string::npos; },
        5))
        << serve.out();
    EXPECT_EQ(query(tree.path("db/tasks.db"), "SELECT task_success FROM tasks"), "OK");
    EXPECT_EQ(query(tree.path("db/tasks.db"), "SELECT task_lastdate FROM tasks"), due);

    ::kill(serve.pid, GetParam().signal);
    EXPECT_EQ(serve.waitExit(2.0), 0) << serve.err();
    EXPECT_EQ(tree.read("usb/docs/a.odt"), "report");
}

INSTANTIATE_TEST_SUITE_P(Signals, ServeSignalTest,
                         ::testing::Values(SignalCase{"sigterm", SIGTERM},
                                           SignalCase{"sighup", SIGHUP}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// `serve` killed with SIGKILL in the middle of a due run: the run stays in the history as
// "Running" (no end), and the next start finds its process gone, marks it "Interrupted" and
// makes the run up at once, rather than an interval later.
TEST(ServeKillTest, ARunKilledMidwayIsInterruptedAndRunsAgainAtTheNextStart) {
    TempTree tree;
    const std::string block(256 * 1024, 'x');
    for (int i = 0; i < 800; ++i) {
        tree.write("src/d" + std::to_string(i % 8) + "/f" + std::to_string(i), block);
    }
    const std::string db = tree.path("tasks.db");
    const std::map<std::string, std::string> env{{"TAVELIN_DB", db}};
    ASSERT_EQ(test::runCli({"tasks", "add", "big", "--source", tree.path("src"), "--destination",
                            tree.path("dst"), "--every", "15 Min", "--subfolders"},
                           env)
                  .status,
              0);
    const auto due = std::to_string(SystemClock().instant().seconds - 60);
    query(db, "UPDATE tasks SET task_nextdate = " + due);

    auto first = test::spawnCli({"serve"}, env);
    bool running = false;
    for (int i = 0; i < 4000 && !running; ++i) {
        running = query(db, "SELECT run_status FROM task_runs") == "Running";
        if (!running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_TRUE(running) << first.err();
    ::kill(first.pid, SIGKILL);
    first.waitExit(5.0);
    ASSERT_LT(tree.fileCount(), 1600) << "the run ended before the kill; nothing to test";
    EXPECT_EQ(query(db, "SELECT ifnull(run_ended, 'none') FROM task_runs"), "none");

    auto second = test::spawnCli({"serve"}, env);
    EXPECT_TRUE(waitFor([&] { return second.out().find("big -:- OK") != std::string::npos; }, 30))
        << second.out() << second.err();
    EXPECT_NE(second.err().find("the last run of task 'big' was interrupted"), std::string::npos)
        << second.err();
    ::kill(second.pid, SIGTERM);
    EXPECT_EQ(second.waitExit(5.0), 0) << second.err();
    EXPECT_EQ(query(db, "SELECT group_concat(run_status || ':' || run_trigger, ' ') FROM "
                        "(SELECT * FROM task_runs ORDER BY run_id)"),
              "Interrupted:catch-up OK:catch-up");
    EXPECT_EQ(query(db, "SELECT task_success FROM tasks"), "OK");
    EXPECT_EQ(query(db, "SELECT task_lastdate FROM tasks"), due);
    for (int i = 0; i < 800; ++i) {
        const std::string rel = "d" + std::to_string(i % 8) + "/f" + std::to_string(i);
        ASSERT_EQ(tree.read("dst/" + rel).size(), block.size()) << rel;
    }
}

// Under libfaketime in Europe/Berlin, a few seconds before the autumn clock change: a 15-minute
// task that runs at 02:54 summer time next runs 15 minutes later, 02:09 winter time (not 03:09,
// 75 minutes on), and the list shows it so.
TEST(ServeClockChangeTest, AnIntervalAcrossTheAutumnChangeIsElapsedTime) {
    const std::string library = libfaketime();
    if (library.empty() || !std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) {
        GTEST_SKIP() << "libfaketime (package libfaketime) and tzdata are needed";
    }
    TempTree tree;
    tree.write("docs/a.txt", "a");
    const std::string db = tree.path("tasks.db");
    // 2026-10-25 00:54:50 UTC is 02:54:50 summer time, five minutes before the change.
    const std::int64_t offset = 1792889690 - SystemClock().instant().seconds;
    std::map<std::string, std::string> env{{"TAVELIN_DB", db}};
    fakeBerlinTime(env, library, offset);
    ASSERT_EQ(test::runCli({"tasks", "add", "quarter", "--source", tree.path("docs"),
                            "--destination", tree.path("out"), "--every", "15 Min"},
                           env)
                  .status,
              0);
    query(db, "UPDATE tasks SET task_nextdate = 1792889692"); // 02:54:52 summer time
    auto serve = test::spawnCli({"serve"}, env);
    EXPECT_TRUE(
        waitFor([&] { return serve.out().find("quarter -:- OK") != std::string::npos; }, 15))
        << serve.out() << serve.err();
    ::kill(serve.pid, SIGTERM);
    EXPECT_EQ(serve.waitExit(5.0), 0) << serve.err();

    const auto ended = std::stoll(query(db, "SELECT run_ended FROM task_runs"));
    const auto next = std::stoll(query(db, "SELECT task_nextdate FROM tasks"));
    EXPECT_EQ(next - ended, 900);
    // Shown in the zone's local time, by a process of its own (the zone is read at its start).
    auto list = test::spawnCli({"tasks", "list", "--json"}, env);
    ASSERT_EQ(list.waitExit(5.0), 0) << list.err();
    EXPECT_NE(list.out().find("\"task_lastdate\":\"2026-10-25T02:54:52+02:00\""), std::string::npos)
        << list.out();
    EXPECT_NE(list.out().find("\"task_nextdate\":\"2026-10-25T02:09:5"), std::string::npos)
        << list.out();
    EXPECT_NE(list.out().find("+01:00\",\"task_success\":\"OK\""), std::string::npos) << list.out();
}

// The process has a handler for `signal` (its caught-signals mask says so).
bool catches(int pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigCgt:")) {
            return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0;
        }
    }
    return false;
}

class CopySignalTest : public ::testing::TestWithParam<SignalCase> {};

// A copy ended by a signal stops between files: every destination file is complete, no
// temporary is left, and the exit status says the run did not finish.
TEST_P(CopySignalTest, StopsBetweenFilesAndLeavesNoPartialFile) {
    TempTree tree;
    const std::string block(256 * 1024, 'x');
    for (int i = 0; i < 800; ++i) {
        tree.write("src/d" + std::to_string(i % 8) + "/f" + std::to_string(i), block);
    }
    auto copy = test::spawnCli({"copy", tree.path("src"), tree.path("dst"), "--subfolders"});
    // Once the program catches the signal, freeze it, send the signal and let it go on: the
    // signal then arrives in the middle of the run, however fast the machine is.
    bool caught = false;
    for (int i = 0; i < 10000 && !caught; ++i) {
        caught = catches(copy.pid, GetParam().signal);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(caught);
    ::kill(copy.pid, SIGSTOP);
    ::kill(copy.pid, GetParam().signal);
    ::kill(copy.pid, SIGCONT);
    const int status = copy.waitExit(5.0);
    EXPECT_EQ(status, 3) << copy.err(); // stopped before the end
    EXPECT_NE(copy.err().find("stopped before the end"), std::string::npos) << copy.err();
    int copied = 0;
    for (int i = 0; i < 800; ++i) {
        const std::string rel = "d" + std::to_string(i % 8) + "/f" + std::to_string(i);
        if (tree.exists("dst/" + rel)) {
            ++copied;
            EXPECT_EQ(tree.read("dst/" + rel).size(), block.size()) << rel;
        }
    }
    EXPECT_LT(copied, 800);
    ::waitpid(copy.pid, nullptr, WNOHANG);
    EXPECT_EQ(tree.fileCount(), 800 + copied) << "a temporary was left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, CopySignalTest,
                         ::testing::Values(SignalCase{"sigterm", SIGTERM},
                                           SignalCase{"sighup", SIGHUP}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
