/*
 * Table-driven checks of TaskFileTrust::check on a real tree. Each case starts from the same
 * Layout, lets its arrange step change owners, modes, links or a journal file, and hands back the
 * path to judge for kUser. A case with an empty refusal must be trusted. Any other case must be
 * refused with exactly "refusing task file '<path>': " followed by its text, once the '@name'
 * placeholders in that text have been turned into full paths inside the tree. Giving files to
 * other users needs root, so without it every case is skipped.
 */
#include "core/tasks/TaskFileTrust.h"

#include "tests/core/TempTree.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

// The uid every verdict is judged for, and the owner Layout gives its entries to by default.
constexpr uid_t kUser = 1000;
// The stranger's uid; its number is written out in the refusal texts below, so changing it means
// changing those texts too.
constexpr uid_t kOther = 65534;

// home (the user's, 0755) / data (0700) / tasks.db (0600); open (root's, 0777).
struct Layout {
    TempTree tree;
    // Owners and modes are set after the entries exist. 'open' keeps the owner that created it,
    // root when the test runs, and gets 0777 through chmod so that its mode is exact.
    Layout() {
        tree.write("home/data/tasks.db", "");
        tree.mkdir("open");
        own("home", 0755);
        own("home/data", 0700);
        own("home/data/tasks.db", 0600);
        ::chmod(tree.path("open").c_str(), 0777);
    }
    // lchown changes a symlink itself rather than its target, and sets the group to the same id. A
    // failed ASSERT here returns only from own, not from the whole test.
    void own(const std::string& relative, mode_t mode, uid_t owner = kUser) const {
        ASSERT_EQ(::lchown(tree.path(relative).c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(tree.path(relative).c_str(), mode), 0);
    }
    std::string path(const std::string& relative) const { return tree.path(relative); }
};

struct TrustCase {
    const char* name;
    // Changes the layout; returns the task file to judge.
    std::function<std::string(Layout&)> arrange;
    // What the refusal names; empty when the file is trusted.
    std::string refusal;
};

// Lets gtest name a failing case by its name instead of dumping the bytes of the struct and its
// std::function.
void PrintTo(const TrustCase& c, std::ostream* os) {
    *os << c.name;
}

class TaskFileTrustTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(TaskFileTrustTest, JudgesTheFileItsJournalsAndEveryFolderAbove) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    Layout layout;
    const std::string file = GetParam().arrange(layout);
    const auto verdict = TaskFileTrust::check(file, kUser);
    // The streamed message is evaluated only when the expectation fails, that is when there is no
    // value, so error() is read only then.
    if (GetParam().refusal.empty()) {
        EXPECT_TRUE(verdict.has_value()) << verdict.error().message;
        return;
    }
    ASSERT_FALSE(verdict.has_value());
    std::string expected = GetParam().refusal;
    // Each placeholder runs from '@' to the next quote, so "the folder '@home/data' ..." becomes
    // "the folder '<tree>/home/data' ...". The search starts at the front again after every
    // replacement, so the tree's path must hold no '@'.
    for (auto at = expected.find('@'); at != std::string::npos; at = expected.find('@')) {
        const auto end = expected.find('\'', at);
        expected.replace(at, end - at, layout.path(expected.substr(at + 1, end - at - 1)));
    }
    EXPECT_EQ(verdict.error().message, "refusing task file '" + file + "': " + expected);
}

const std::string kFile = "home/data/tasks.db";

INSTANTIATE_TEST_SUITE_P(
    Table, TaskFileTrustTest,
    ::testing::Values(
        TrustCase{"theUsersOwn", [](Layout& l) { return l.path(kFile); }, ""},
        TrustCase{"rootsFile",
                  [](Layout& l) {
                      // Owner 0 is root, and a root-owned private file is accepted just like the
                      // user's own.
                      l.own(kFile, 0600, 0);
                      return l.path(kFile);
                  },
                  ""},
        TrustCase{"anotherUsersFile",
                  [](Layout& l) {
                      l.own(kFile, 0600, kOther);
                      return l.path(kFile);
                  },
                  "it belongs to another user (uid 65534)"},
        TrustCase{"fileWritableByGroup",
                  [](Layout& l) {
                      l.own(kFile, 0620);
                      return l.path(kFile);
                  },
                  "it can be changed by other users (mode 0620)"},
        TrustCase{"folderWritableByOthers",
                  [](Layout& l) {
                      l.own("home/data", 0777);
                      return l.path(kFile);
                  },
                  "the folder '@home/data' can be changed by other users (mode 0777)"},
        TrustCase{"folderTwoLevelsUpWritableByGroup",
                  [](Layout& l) {
                      l.own("home", 0775);
                      return l.path(kFile);
                  },
                  "the folder '@home' can be changed by other users (mode 0775)"},
        TrustCase{"anotherUsersFolder",
                  [](Layout& l) {
                      l.own("home/data", 0700, kOther);
                      return l.path(kFile);
                  },
                  "the folder '@home/data' belongs to another user (uid 65534)"},
        TrustCase{"stickyFolderAbove",
                  [](Layout& l) {
                      // 01777 lets everyone write but sets the sticky bit, and with that bit the
                      // folder is trusted.
                      l.own("home", 01777);
                      return l.path(kFile);
                  },
                  ""},
        TrustCase{"anotherUsersLinkOnTheWay",
                  [](Layout& l) {
                      // lchown gives the link itself to the stranger while its target stays the
                      // user's. The judged path walks through the link, so the link is judged on
                      // its own.
                      EXPECT_EQ(::symlink(l.path("home/data").c_str(), l.path("link").c_str()), 0);
                      EXPECT_EQ(::lchown(l.path("link").c_str(), kOther, kOther), 0);
                      return l.path("link/tasks.db");
                  },
                  "the link '@link' belongs to another user (uid 65534)"},
        TrustCase{"ownLinkIntoAnOpenFolder",
                  [](Layout& l) {
                      // The user's own link leads to the root-owned 0777 folder. The refusal names
                      // that target folder, so links are followed and whatever they reach is
                      // judged.
                      EXPECT_EQ(
                          ::symlink(l.path("open").c_str(), l.path("home/data/to-open").c_str()),
                          0);
                      return l.path("home/data/to-open/tasks.db");
                  },
                  "the folder '@open' can be changed by other users (mode 0777)"},
        TrustCase{"anotherUsersJournal",
                  [](Layout& l) {
                      // The -wal journal beside the file is judged as well. It is made 0600 first
                      // so that only its owner sets it apart.
                      const std::string wal = l.path(kFile) + "-wal";
                      ::close(::open(wal.c_str(), O_CREAT | O_WRONLY, 0600));
                      EXPECT_EQ(::chown(wal.c_str(), kOther, kOther), 0);
                      return l.path(kFile);
                  },
                  "its journal '@home/data/tasks.db-wal' belongs to another user (uid 65534)"},
        TrustCase{"newFileBelowTheUsersFolder",
                  [](Layout& l) { return l.path("home/data/not/yet/tasks.db"); }, ""},
        TrustCase{"newFileInAnOpenFolder", [](Layout& l) { return l.path("open/new/tasks.db"); },
                  "the folder '@open' can be changed by other users (mode 0777)"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
