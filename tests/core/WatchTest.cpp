#include "core/copy/TempName.h"
#include "core/watch/ChangeScheduler.h"
#include "core/watch/FolderWatcher.h"
#include "tests/core/FakeMonotonicClock.h"
#include "tests/core/LoopMount.h"
#include "tests/core/LoweredSysctl.h"
#include "tests/core/TempTree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavelin {
namespace {

using namespace std::chrono_literals;
using test::TempTree;

// The kernel queues an event within the call that caused it, so it can be read at once.
bool changed(FolderWatcher& w) {
    return w.readChanges();
}

TEST(FolderWatcherTest, SeesWritesNewFoldersAndFilesInThemButNotItsOwnTemporaries) {
    TempTree tree;
    tree.mkdir("src/sub");
    tree.mkdir("src/bk"); // the destination, inside the source
    InotifyApi api;
    FolderWatcher w(tree.path("src"), true, tree.path("src/bk"), api);
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.watches(), 2u); // src and src/sub, not the destination
    EXPECT_FALSE(changed(w));

    tree.write("src/sub/a.txt", "a");
    EXPECT_TRUE(changed(w));
    tree.mkdir("src/new");
    EXPECT_TRUE(changed(w));
    tree.write("src/new/b.txt", "b"); // a folder that appeared is watched too
    EXPECT_TRUE(changed(w));
    tree.write("src/bk/c.txt", "c");
    tree.write("src/" + TempName::make(1234, 5), "half");
    EXPECT_FALSE(changed(w));
}

TEST(FolderWatcherTest, WithoutSubfoldersOnlyTheFolderItself) {
    TempTree tree;
    tree.mkdir("src/sub");
    InotifyApi api;
    FolderWatcher w(tree.path("src"), false, "", api);
    ASSERT_TRUE(w.start());
    tree.write("src/sub/a.txt", "a");
    EXPECT_FALSE(changed(w));
    tree.write("src/a.txt", "a");
    EXPECT_TRUE(changed(w));
}

TEST(FolderWatcherTest, AnOverflowedQueueCountsAsAChange) {
    TempTree tree;
    tree.mkdir("src");
    InotifyApi api;
    FolderWatcher w(tree.path("src"), true, "", api);
    ASSERT_TRUE(w.start());
    EXPECT_TRUE(w.handle(-1, IN_Q_OVERFLOW, ""));
}

// The queue holds few events (its size is fixed when it is made); folders made while it
// overflowed are watched all the same once the overflow is read.
TEST(FolderWatcherTest, AfterAnOverflowFoldersMadeMeanwhileAreWatched) {
    TempTree tree;
    tree.mkdir("src");
    InotifyApi api;
    FolderWatcher w(tree.path("src"), true, "", api);
    {
        test::LoweredSysctl queue("/proc/sys/fs/inotify/max_queued_events", 4);
        if (!queue.problem().empty()) {
            GTEST_SKIP() << queue.problem();
        }
        ASSERT_TRUE(w.start());
    } // put back at once: queues other programs make meanwhile get the usual size
    for (int i = 0; i < 20; ++i) {
        tree.mkdir("src/d" + std::to_string(i));
    }
    EXPECT_TRUE(changed(w));
    EXPECT_EQ(w.watches(), 21u);
    tree.write("src/d19/late.txt", "made after the overflow");
    EXPECT_TRUE(changed(w));
}

struct CreateCase {
    const char* name;
    std::function<void(TempTree&)> make;
};

void PrintTo(const CreateCase& c, std::ostream* os) {
    *os << c.name;
}

class FolderWatcherCreateTest : public ::testing::TestWithParam<CreateCase> {};

// Whatever appears in the source is a change, not only a file written: these make no write.
TEST_P(FolderWatcherCreateTest, EveryCreateIsAChange) {
    TempTree tree;
    tree.write("src/sub/a.txt", "a");
    tree.write("elsewhere.txt", "e");
    InotifyApi api;
    FolderWatcher w(tree.path("src"), true, "", api);
    ASSERT_TRUE(w.start());
    GetParam().make(tree);
    EXPECT_TRUE(changed(w));
}

INSTANTIATE_TEST_SUITE_P(
    Creates, FolderWatcherCreateTest,
    ::testing::Values(CreateCase{"hard_link",
                                 [](TempTree& tree) {
                                     ASSERT_EQ(::link(tree.path("src/sub/a.txt").c_str(),
                                                      tree.path("src/sub/b.txt").c_str()),
                                               0);
                                 }},
                      CreateCase{"symbolic_link",
                                 [](TempTree& tree) {
                                     ASSERT_EQ(
                                         ::symlink("a.txt", tree.path("src/sub/c.txt").c_str()), 0);
                                 }},
                      CreateCase{"fifo",
                                 [](TempTree& tree) {
                                     ASSERT_EQ(::mkfifo(tree.path("src/sub/p").c_str(), 0600), 0);
                                 }},
                      CreateCase{"moved_in",
                                 [](TempTree& tree) {
                                     ASSERT_EQ(std::rename(tree.path("elsewhere.txt").c_str(),
                                                           tree.path("src/sub/e.txt").c_str()),
                                               0);
                                 }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct ReturnCase {
    const char* name;
    std::function<void(TempTree&)> go;
    std::function<void(TempTree&)> comeBack;
};

void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.name;
}

void removeAll(TempTree& tree, const std::string& relative) {
    std::filesystem::remove_all(tree.path(relative));
}

void rename(TempTree& tree, const std::string& from, const std::string& to) {
    ASSERT_EQ(std::rename(tree.path(from).c_str(), tree.path(to).c_str()), 0);
}

class FolderWatcherReturnTest : public ::testing::TestWithParam<ReturnCase> {};

// The source goes away and comes back at its path: its return is a change, and it is watched
// again as before.
TEST_P(FolderWatcherReturnTest, TheSourceIsWatchedAgainWhenItComesBack) {
    TempTree tree;
    tree.write("top/src/sub/a.txt", "a");
    InotifyApi api;
    FolderWatcher w(tree.path("top/src"), true, "", api);
    ASSERT_TRUE(w.start());
    GetParam().go(tree);
    EXPECT_FALSE(changed(w));
    EXPECT_FALSE(w.rootPresent());
    GetParam().comeBack(tree);
    EXPECT_TRUE(changed(w));
    EXPECT_TRUE(w.rootPresent());
    EXPECT_FALSE(changed(w));
    tree.write("top/src/sub/b.txt", "b");
    EXPECT_TRUE(changed(w));
}

INSTANTIATE_TEST_SUITE_P(
    Returns, FolderWatcherReturnTest,
    ::testing::Values(ReturnCase{"deleted_and_made_again",
                                 [](TempTree& tree) { removeAll(tree, "top/src"); },
                                 [](TempTree& tree) { tree.mkdir("top/src/sub"); }},
                      ReturnCase{"renamed_away_and_moved_back",
                                 [](TempTree& tree) { rename(tree, "top/src", "top/old"); },
                                 [](TempTree& tree) { rename(tree, "top/old", "top/src"); }},
                      ReturnCase{"its_parent_deleted_and_made_again",
                                 [](TempTree& tree) { removeAll(tree, "top"); },
                                 [](TempTree& tree) { tree.mkdir("top/src/sub"); }},
                      ReturnCase{"its_parent_renamed_and_another_made",
                                 [](TempTree& tree) { rename(tree, "top", "top.old"); },
                                 [](TempTree& tree) { tree.mkdir("top/src/sub"); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The source's drive unmounted and mounted again: a mount makes no event, yet the source is
// found and watched again.
TEST(FolderWatcherTest, ASourceOnADriveIsWatchedAgainWhenTheDriveIsMountedAgain) {
    TempTree tree;
    test::LoopMount usb(tree.path("usb.img"), tree.path("usb"), "mkfs.ext4 -q -F", "16M");
    if (!usb.problem().empty()) {
        GTEST_SKIP() << usb.problem();
    }
    tree.write("usb/photos/a.jpg", "a");
    InotifyApi api;
    FolderWatcher w(tree.path("usb/photos"), true, "", api);
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(usb.unmount());
    EXPECT_FALSE(changed(w));
    EXPECT_FALSE(w.rootPresent());
    ASSERT_TRUE(usb.mount());
    EXPECT_TRUE(changed(w));
    tree.write("usb/photos/b.jpg", "b");
    EXPECT_TRUE(changed(w));
}

// The user's watch limit, reached after `allowed` watches (more can be allowed later).
class LimitedApi final : public InotifyApi {
  public:
    explicit LimitedApi(int allowed) : allowed_(allowed) {}
    int addWatch(int fd, const std::string& path, std::uint32_t mask) override {
        if (allowed_-- <= 0) {
            errno = ENOSPC;
            return -1;
        }
        return InotifyApi::addWatch(fd, path, mask);
    }
    void allow(int more) { allowed_ = more; }

  private:
    int allowed_;
};

TaskRecord onChangeTask(const TempTree& tree, int settle = 10) {
    TaskRecord t;
    t.task_name = "thesis";
    t.task_source = tree.path("src");
    t.task_destination = tree.path("dst");
    t.task_subfolders = true;
    t.task_onchange = true;
    t.task_settle = settle;
    return t;
}

TEST(ChangeSchedulerTest, AtTheWatchLimitTheTaskFallsBackToItsIntervalAndIsToldOnce) {
    TempTree tree;
    for (const char* f : {"src/a", "src/b", "src/c/d"}) {
        tree.mkdir(f);
    }
    test::FakeMonotonicClock clock;
    LimitedApi api(2);
    ChangeScheduler changes(clock, api);
    const auto notices = changes.sync({onChangeTask(tree)});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].task, "thesis");
    EXPECT_EQ(notices[0].neededWatches, 5u); // src, a, b, c, c/d
    EXPECT_TRUE(changes.sync({onChangeTask(tree)}).empty());
    tree.write("src/a/x.txt", "x"); // partly watched is not watched: nothing is seen
    EXPECT_TRUE(changes.poll().empty());
}

// Folders made while the task is watched go beyond the limit: it is said, the change seen still
// runs, and the task follows its interval until it can be watched again.
TEST(ChangeSchedulerTest, AWatchLimitReachedLaterIsToldAndTheTaskFallsBackToItsInterval) {
    TempTree tree;
    tree.mkdir("src/a");
    test::FakeMonotonicClock clock;
    LimitedApi api(2);
    ChangeScheduler changes(clock, api);
    ASSERT_TRUE(changes.sync({onChangeTask(tree, 1)}).empty());
    tree.mkdir("src/b");
    tree.mkdir("src/b/c");
    EXPECT_EQ(changes.poll(), std::vector<std::string>{"thesis"});
    const auto notices = changes.sync({onChangeTask(tree, 1)});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].task, "thesis");
    EXPECT_EQ(notices[0].neededWatches, 4u); // src, a, b, b/c
    clock.advance(1s);
    EXPECT_EQ(changes.due(), std::vector<std::string>{"thesis"});
    changes.finished("thesis");

    tree.write("src/a/x.txt", "x");
    EXPECT_TRUE(changes.poll().empty());
    api.allow(100);
    clock.advance(ChangeScheduler::kRetryAfterLimit);
    EXPECT_TRUE(changes.sync({onChangeTask(tree, 1)}).empty()); // told once
    tree.write("src/b/c/y.txt", "y");
    EXPECT_EQ(changes.poll(), std::vector<std::string>{"thesis"});
}

// Every inotify watch that each user holds now, by user id.
std::map<uid_t, long> watchesByUser() {
    std::map<uid_t, long> byUser;
    for (const auto& proc : std::filesystem::directory_iterator("/proc")) {
        struct stat st {};
        const std::string pid = proc.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            ::stat(proc.path().c_str(), &st) != 0) {
            continue;
        }
        std::error_code ec;
        for (const auto& info : std::filesystem::directory_iterator(proc.path() / "fdinfo", ec)) {
            std::ifstream in(info.path());
            std::string line;
            while (std::getline(in, line)) {
                byUser[st.st_uid] += line.starts_with("inotify wd:") ? 1 : 0;
            }
        }
    }
    return byUser;
}

// The real limit, lowered to just above what any user holds now, reached by a user that holds
// none (nobody, in a child) when folders are made in a watched source: the task falls back.
TEST(ChangeSchedulerTest, TheSystemWatchLimitReachedForNewFoldersIsTold) {
    TempTree tree;
    tree.mkdir("src/a");
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tree.path("src").c_str(), 0777), 0);
    long highest = 0;
    for (const auto& [uid, count] : watchesByUser()) {
        highest = std::max(highest, count);
    }
    const long limit = highest + 100; // room for other users' watches while this runs
    if (watchesByUser()[65534] != 0) {
        GTEST_SKIP() << "the user nobody holds inotify watches already";
    }
    test::LoweredSysctl watches("/proc/sys/fs/inotify/max_user_watches", limit);
    if (!watches.problem().empty()) {
        GTEST_SKIP() << watches.problem();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(10);
        }
        test::FakeMonotonicClock clock;
        InotifyApi api;
        ChangeScheduler changes(clock, api);
        if (!changes.sync({onChangeTask(tree, 1)}).empty()) {
            ::_exit(11); // it fits at the start
        }
        for (long i = 0; i <= limit; ++i) {
            ::mkdir(tree.path("src/d" + std::to_string(i)).c_str(), 0777);
            if (i % 64 == 0) {
                changes.poll(); // folders are watched as they come
            }
        }
        changes.poll();
        const auto notices = changes.sync({onChangeTask(tree, 1)});
        const bool told =
            notices.size() == 1 && notices[0].neededWatches > static_cast<std::size_t>(limit);
        ::_exit(told ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    watches.restore();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not become nobody, 11: told at the start, "
                                         "12: not told when the limit was reached";
}

TEST(ChangeSchedulerTest, RunsOnlyAfterTheSettleTimeWithoutAChangeToTheMillisecond) {
    TempTree tree;
    tree.mkdir("src");
    test::FakeMonotonicClock clock;
    InotifyApi api;
    ChangeScheduler changes(clock, api);
    ASSERT_TRUE(changes.sync({onChangeTask(tree, 1)}).empty());
    changes.poll();
    EXPECT_TRUE(changes.due().empty()); // nothing changed

    tree.write("src/a.txt", "a");
    changes.poll();
    clock.advance(999ms);
    EXPECT_FALSE(changes.anyDue());
    tree.write("src/a.txt", "a again"); // still being edited: the quiet time starts again
    changes.poll();
    clock.advance(999ms);
    EXPECT_TRUE(changes.due().empty());
    clock.advance(1ms);
    EXPECT_TRUE(changes.anyDue());
    EXPECT_EQ(changes.due(), std::vector<std::string>{"thesis"});

    tree.write("src/b.txt", "b"); // during the run
    changes.poll();
    clock.advance(30s);
    EXPECT_TRUE(changes.due().empty()); // one run at a time
    changes.finished("thesis");
    EXPECT_EQ(changes.due(), std::vector<std::string>{"thesis"});
    changes.finished("thesis");
    EXPECT_TRUE(changes.due().empty());

    // A task that no longer copies on change is no longer watched.
    auto plain = onChangeTask(tree);
    plain.task_onchange = false;
    changes.sync({plain});
    EXPECT_EQ(changes.watchedTasks(), 0u);
}

} // namespace
} // namespace tavelin
