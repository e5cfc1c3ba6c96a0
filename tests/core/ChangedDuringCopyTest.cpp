/*
 * Races the copy engine against changes made while it runs. The cases are a user's atomic save
 * onto the destination just before the copy takes the name, a forked process swapping the file
 * every millisecond while copies loop, and a source that grows while its data is being copied.
 * Each FileOps subclass hooks place, exchange or copyData, makes its change at that moment, then
 * calls the base behaviour. Each test checks what is on disk afterwards and the failure reason the
 * run reports. It also checks that no user save goes missing.
 */
#include "core/copy/CopyEngine.h"
#include "core/copy/FileOps.h"
#include "tests/core/CopyOnce.h"
#include "tests/core/TempTree.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

// Sources get kNew and destinations kOld, so by time every destination looks out of date and the
// copy wants to replace it.
constexpr std::int64_t kOld = 1'700'000'000;
constexpr std::int64_t kNew = kOld + 1'000'000;

// A user's atomic save: a new file written beside, then renamed onto the name.
void userSaves(const TempTree& tree, const std::string& relative, const std::string& content) {
    // Writing beside the name and then renaming gives the name new contents in one step, so anyone
    // opening it sees the old or the new file, never a mix.
    const std::string temp = tree.path(relative + ".saving");
    std::ofstream(temp, std::ios::binary) << content;
    // The save is stamped kOld, older than the source, so by time alone it still looks
    // replaceable.
    const struct timespec times[2] = {{kOld, 0}, {kOld, 0}};
    ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
    std::rename(temp.c_str(), tree.path(relative).c_str());
}

// Saves the user's file once, just before the copy takes the destination name.
class SavesBeforePlacing final : public FileOps {
  public:
    explicit SavesBeforePlacing(const TempTree& tree) : tree_(tree) {}
    // place and exchange are both hooked, so the save happens before whichever of the two the
    // engine calls to put its copy onto the name.
    int place(int dirFd, const char* from, const char* to, bool replace) override {
        saveOnce();
        return FileOps::place(dirFd, from, to, replace);
    }
    int exchange(int dirFd, const char* a, const char* b) override {
        saveOnce();
        return FileOps::exchange(dirFd, a, b);
    }

  private:
    void saveOnce() {
        // The flag makes only the first call save, so any later placing in the same run sees no
        // further change.
        if (!saved_) {
            saved_ = true;
            userSaves(tree_, "dst/doc.txt", "mine");
        }
    }
    const TempTree& tree_;
    bool saved_ = false;
};

class UsersSaveTest : public ::testing::TestWithParam<bool> {};

// The save lands after the engine has begun replacing the old file. The engine must leave "mine"
// in place, report the change and count no copy, both with versions kept and without.
TEST_P(UsersSaveTest, ASaveJustBeforePlacingWins) {
    TempTree tree;
    tree.write("src/doc.txt", "source", kNew);
    tree.write("dst/doc.txt", "old", kOld);
    SavesBeforePlacing ops(tree);
    // Fields are in Selection order: no subfolders, no typed destination, versions kept as the
    // parameter says, versionsDays 0.
    const auto r =
        test::copyOnce({tree.path("src"), tree.path("dst"), "*", false, false, GetParam(), 0}, ops);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(tree.read("dst/doc.txt"), "mine");
    ASSERT_EQ(r->failures.size(), 1u);
    EXPECT_NE(r->failures[0].reason.find("changed during the copy"), std::string::npos);
    EXPECT_EQ(r->counters.filesCopied, 0);
    // Either way no temporary name is left. With versions kept, the .tavelin-versions folder also
    // appears.
    EXPECT_EQ(tree.list("dst"), GetParam() ? ".tavelin-versions doc.txt" : "doc.txt");
}

INSTANTIATE_TEST_SUITE_P(Versions, UsersSaveTest, ::testing::Values(false, true),
                         [](const auto& testCase) { return testCase.param ? "kept" : "notKept"; });

// Placing takes a little longer, as on a busy disk: the window a save can fall into is wider.
class SlowPlacing final : public FileOps {
  public:
    int place(int dirFd, const char* from, const char* to, bool replace) override {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        return FileOps::place(dirFd, from, to, replace);
    }
    int exchange(int dirFd, const char* a, const char* b) override {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        return FileOps::exchange(dirFd, a, b);
    }
};

// Saves "save N" again and again (swapping the new file in, so it sees what it replaced) and
// logs per save what came out: its own previous save, or the copy.
[[noreturn]] void saver(const std::string& folder, const std::string& log) {
    FILE* out = std::fopen(log.c_str(), "w");
    const std::string doc = folder + "/doc.txt";
    const std::string temp = folder + "/doc.saving";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int n = 1; std::chrono::steady_clock::now() < deadline; ++n) {
        { std::ofstream(temp, std::ios::binary) << "save " << n; }
        // Older than the source, so every copy wants to replace it; one second per save keeps
        // the names of their versions apart.
        const struct timespec times[2] = {{kOld + n, 0}, {kOld + n, 0}};
        ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
        // RENAME_EXCHANGE swaps both names atomically. Afterwards temp holds whatever doc.txt held
        // at that instant: the saver's previous save, or a copy the engine had placed.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, doc.c_str(), RENAME_EXCHANGE) != 0) {
            // std::_Exit ends the forked child without running atexit handlers or static
            // destructors, which belong to the test process it was forked from.
            std::_Exit(2);
        }
        std::stringstream cameOut;
        cameOut << std::ifstream(temp, std::ios::binary).rdbuf();
        ::unlink(temp.c_str());
        // Each line is "n, a tab, then the contents save n displaced". The parent reads these to
        // learn which saves the saver itself overwrote.
        std::fprintf(out, "%d\t%s\n", n, cameOut.str().c_str());
        // Flushed after every save because the parent ends the child with SIGKILL, which leaves no
        // chance to flush buffered lines.
        std::fflush(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::fclose(out);
    std::_Exit(0);
}

// A user saving every millisecond while copies with kept versions run in a loop: every save
// is in place, among the versions, or replaced by the user's own next save. None is lost.
TEST(UsersSaveRaceTest, NoSaveIsLostToARacingCopy) {
    TempTree tree;
    tree.write("src/doc.txt", "source", kNew);
    tree.write("dst/doc.txt", "save 0", kOld);
    const std::string log = tree.path("saves.log");
    // saver never returns, so only the parent continues past this branch.
    const pid_t child = ::fork();
    if (child == 0) {
        saver(tree.path("dst"), log);
    }
    SlowPlacing ops;
    int runs = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        // Only doc.txt is copied, with versions kept, so every save the copy replaces has to
        // reappear under .tavelin-versions. Run results are ignored; the check is on the disk
        // afterwards.
        test::copyOnce({tree.path("src"), tree.path("dst"), "doc.txt", false, false, true, 0}, ops);
        ++runs;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    std::set<std::string> kept;
    // kept gathers the contents of each kept version, skipping the folder's record file.
    for (const auto& e : std::filesystem::directory_iterator(tree.path("dst/.tavelin-versions"))) {
        if (e.path().filename() != ".tavelin-record") {
            kept.insert(tree.read("dst/.tavelin-versions/" + e.path().filename().string()));
        }
    }
    std::set<std::string> replacedBySaver;
    std::ifstream in(log);
    std::string line;
    // saves ends as the number of the last logged save; save 0 was written by the test itself.
    int saves = 0;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        saves = std::stoi(line.substr(0, tab));
        replacedBySaver.insert(line.substr(tab + 1));
    }
    const std::string inPlace = tree.read("dst/doc.txt");
    int lost = 0;
    for (int n = 0; n < saves; ++n) {
        const std::string save = "save " + std::to_string(n);
        // A save counts as lost only if the saver's own next save did not displace it, no kept
        // version holds it, and it is not the final contents of doc.txt.
        if (!replacedBySaver.contains(save) && !kept.contains(save) && inPlace != save) {
            ++lost;
        }
    }
    // Both floors make sure the race actually happened. Below them the zero-loss result would
    // prove nothing.
    ASSERT_GT(saves, 100) << "the saver did not get going";
    ASSERT_GT(kept.size(), 10u) << "the copies never replaced a save: nothing was tried";
    EXPECT_EQ(lost, 0) << "of " << saves << " saves in " << runs << " runs";
}

// Rewrites the source while its copy is being made: once, or every time.
class RewritesSource final : public FileOps {
  public:
    RewritesSource(const TempTree& tree, int times) : tree_(tree), times_(times) {}
    // For the first times_ calls, four bytes are appended to the source before the base copy runs.
    // What is copied then no longer matches the source as it stood when the copy began.
    std::expected<std::int64_t, int> copyData(int in, int out, std::int64_t size,
                                              const StopCheck& stop,
                                              CopyHints* hints = nullptr) override {
        // The post-decrement makes exactly `rewrites` appends, after which every call copies
        // untouched.
        if (times_-- > 0) {
            std::ofstream(tree_.path("src/big.bin"), std::ios::binary | std::ios::app) << "tail";
        }
        return FileOps::copyData(in, out, size, stop, hints);
    }

  private:
    const TempTree& tree_;
    int times_;
};

struct SourceCase {
    const char* name;
    int rewrites;
    bool copied;
};

class SourceChangedTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceChangedTest, ACopyIsOfOneVersionOfTheSource) {
    const auto& c = GetParam();
    TempTree tree;
    tree.write("src/big.bin", std::string(100000, 'h'), kNew);
    tree.write("dst/big.bin", "old", kOld);
    RewritesSource ops(tree, c.rewrites);
    const auto r =
        test::copyOnce({tree.path("src"), tree.path("dst"), "*", false, false, false, 0}, ops);
    ASSERT_TRUE(r.has_value());
    if (c.copied) {
        EXPECT_TRUE(r->succeeded());
        EXPECT_EQ(tree.read("dst/big.bin"), tree.read("src/big.bin"));
    } else {
        ASSERT_EQ(r->failures.size(), 1u);
        EXPECT_NE(r->failures[0].reason.find("source changed during the copy"), std::string::npos)
            << r->failures[0].reason;
        // A refused copy leaves the old destination unchanged, and the listing below shows no
        // temporary is left.
        EXPECT_EQ(tree.read("dst/big.bin"), "old");
    }
    EXPECT_EQ(r->counters.filesCopied, c.copied ? 1 : 0);
    EXPECT_EQ(tree.list("dst"), "big.bin"); // no temporary left
}

// One change still ends with a destination equal to the grown source. A change on every copyData
// call fails the file with "source changed during the copy" and keeps "old".
INSTANTIATE_TEST_SUITE_P(Table, SourceChangedTest,
                         ::testing::Values(SourceCase{"unchanged", 0, true},
                                           SourceCase{"changedOnceThenCopiedAgain", 1, true},
                                           SourceCase{"changedEachTime", 2, false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
