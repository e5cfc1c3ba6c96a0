#include "core/copy/AsideName.h"
#include "core/copy/FileOps.h"
#include "tests/core/CopyOnce.h"
#include "tests/core/TempTree.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

constexpr std::int64_t kOld = 1'700'000'000;
constexpr std::int64_t kNew = kOld + 3600;

// The destination as an SMB share mounted by GVfs would be: a replace in two steps, case
// ignored, Windows' names refused. (The tree is a local disk: what the share itself does with
// such names is tried against a real server in the network tests.)
class ShareOps : public FileOps {
  public:
    FileSystemTraits fileSystemTraits(const std::string&) override {
        return FileSystemTraits::ofGvfsMount("smb-share:server=nas,share=docs");
    }
    int exchange(int, const char*, const char*) override { return EINVAL; }
};

std::vector<std::string> names(const std::string& listing) {
    std::vector<std::string> out;
    std::istringstream in(listing);
    for (std::string name; in >> name;) {
        out.push_back(name);
    }
    return out;
}

Selection selectionOf(const TempTree& tree) {
    return {tree.path("src"), tree.path("dst"), "*", true, false, false, 0};
}

// The old file steps aside before the new one takes its name; a run killed in between
// (here: at the new file's placing) leaves the old file aside and the name free. The next run
// puts it back first, then replaces it properly: nothing is lost and nothing is left over.
TEST(ShareTraitsRunTest, AKillInTheMiddleOfAReplaceLeavesTheOldFileWhichTheNextRunPutsBack) {
    TempTree tree;
    tree.write("src/report.txt", "new", kNew);
    tree.write("dst/report.txt", "old", kOld);
    const pid_t child = ::fork();
    if (child == 0) {
        struct DiesAtPlacing final : ShareOps {
            int place(int, const char*, const char*, bool) override { ::_exit(0); }
        } ops;
        test::copyOnce(selectionOf(tree), ops);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The name is free, the old contents wait aside (beside the dead run's temporary).
    const auto left = names(tree.list("dst"));
    EXPECT_EQ(std::count(left.begin(), left.end(), "report.txt"), 0);
    std::string aside;
    for (const auto& name : left) {
        if (AsideName::originalOf(name) == std::string_view("report.txt")) {
            aside = name;
        }
    }
    ASSERT_FALSE(aside.empty()) << tree.list("dst");
    EXPECT_EQ(tree.read("dst/" + aside), "old");

    ShareOps ops;
    const auto run = test::copyOnce(selectionOf(tree), ops);
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(run->failures.empty()) << run->failures.front().reason;
    EXPECT_EQ(run->counters.filesCopied, 1);
    EXPECT_EQ(tree.read("dst/report.txt"), "new");
    // No aside copy is left. (The dead run's temporary had lost its mark just before its
    // rename, so it is not taken for one of ours: it stays, as anywhere.)
    for (const auto& name : names(tree.list("dst"))) {
        EXPECT_FALSE(AsideName::originalOf(name).has_value()) << name;
    }
}

// An aside copy whose name was taken by the new file is no longer needed; one whose name is
// free goes back even when the source no longer has that file.
TEST(ShareTraitsRunTest, AsideCopiesAreSettledWhenTheirFolderIsOpened) {
    TempTree tree;
    tree.write("src/keep.txt", "source", kOld);
    tree.write("dst/keep.txt", "source", kOld);
    tree.write("dst/" + *AsideName::make(77, 1, "keep.txt"), "older", kOld - 60);
    tree.write("dst/" + *AsideName::make(77, 2, "only-here.txt"), "mine", kOld);
    ShareOps ops;
    const auto run = test::copyOnce(selectionOf(tree), ops);
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(run->failures.empty());
    EXPECT_EQ(tree.list("dst"), "keep.txt only-here.txt");
    EXPECT_EQ(tree.read("dst/only-here.txt"), "mine");
    EXPECT_EQ(tree.read("dst/keep.txt"), "source");
}

// A replace that succeeds leaves the new file under its name and nothing aside; a replace the
// user raced (their own save appeared meanwhile) keeps the user's file.
TEST(ShareTraitsRunTest, AReplaceInTwoStepsPlacesTheNewFileAndKeepsAUsersSave) {
    TempTree tree;
    tree.write("src/a.txt", "new a", kNew);
    tree.write("dst/a.txt", "old a", kOld);
    tree.write("src/b.txt", "new b", kNew);
    tree.write("dst/b.txt", "old b", kOld);
    struct UserSavesB final : ShareOps {
        explicit UserSavesB(TempTree& t) : tree(t) {}
        int moveNoReplace(int fromDirFd, const char* from, int toDirFd, const char* to) override {
            const int err = FileOps::moveNoReplace(fromDirFd, from, toDirFd, to);
            if (err == 0 && std::string_view(from) == "b.txt") {
                tree.write("dst/b.txt", "user's b", kNew + 60);
            }
            return err;
        }
        TempTree& tree;
    } ops(tree);
    const auto run = test::copyOnce(selectionOf(tree), ops);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->counters.filesCopied, 1);
    ASSERT_EQ(run->failures.size(), 1u);
    EXPECT_NE(run->failures[0].reason.find("changed during the copy"), std::string::npos);
    EXPECT_EQ(tree.read("dst/a.txt"), "new a");
    EXPECT_EQ(tree.read("dst/b.txt"), "user's b");
    // The old b waits aside (its name is taken); the next run clears it.
    ShareOps again;
    ASSERT_TRUE(test::copyOnce(selectionOf(tree), again).has_value());
    EXPECT_EQ(tree.list("dst"), "a.txt b.txt");
}

// Where case is ignored a folder's names are judged together, also past one batch of the
// workers: a clash between the first and the last name is found, and every other file is
// copied.
TEST(ShareTraitsRunTest, AClashIsFoundAcrossALargeFolderAndTheRestIsCopied) {
    TempTree tree;
    tree.write("src/Clash.txt", "first", kOld);
    for (int i = 0; i < 600; ++i) {
        tree.write("src/f" + std::to_string(i) + ".txt", "x", kOld);
    }
    tree.write("src/clash.txt", "last", kOld);
    ShareOps ops;
    const auto run = test::copyOnce(selectionOf(tree), ops);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->counters.filesCopied, 600);
    ASSERT_EQ(run->failures.size(), 2u);
    EXPECT_EQ(names(tree.list("dst")).size(), 600u);
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> files; // below src
    std::vector<std::string> failed;
    const char* reason;
    std::string copied; // the listing of dst afterwards
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedNamesRunTest : public ::testing::TestWithParam<RefusedCase> {};

// A name the share refuses, a folder name it refuses (everything below), and names that
// differ only in case (all of them: neither is written over the other) fail with their
// reason; the rest is copied.
TEST_P(RefusedNamesRunTest, WhatTheShareCannotKeepFailsWithItsReason) {
    const auto& c = GetParam();
    TempTree tree;
    for (const auto& f : c.files) {
        tree.write("src/" + f, f, kOld);
    }
    ShareOps ops;
    const auto run = test::copyOnce(selectionOf(tree), ops);
    ASSERT_TRUE(run.has_value());
    std::vector<std::string> failed;
    for (const auto& f : run->failures) {
        failed.push_back(f.path.substr(tree.path("src/").size()));
        EXPECT_NE(f.reason.find(c.reason), std::string::npos) << f.reason;
    }
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(tree.list("dst"), c.copied);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedNamesRunTest,
                         ::testing::Values(RefusedCase{"refusedName",
                                                       {"q:x.txt", "ok.txt", "con.log"},
                                                       {"con.log", "q:x.txt"},
                                                       "name not allowed on //nas/docs",
                                                       "ok.txt"},
                                           RefusedCase{
                                               "refusedFolder",
                                               {"bad?/a.txt", "bad?/deeper/b.txt", "ok.txt"},
                                               {"bad?/a.txt", "bad?/deeper/b.txt"},
                                               "name not allowed on //nas/docs",
                                               "ok.txt"},
                                           RefusedCase{"caseClash",
                                                       {"Report.txt", "report.txt", "other.txt"},
                                                       {"Report.txt", "report.txt"},
                                                       "differs only in case from '",
                                                       "other.txt"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Everything below `relative` by its path below it (a folder's with a "/"), in byte order.
std::vector<std::string> entriesBelow(const TempTree& tree, const std::string& relative) {
    const std::filesystem::path root = tree.path(relative);
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        out.push_back(e.path().lexically_relative(root).string() + (e.is_directory() ? "/" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct FolderClashCase {
    const char* name;
    bool caseKept;                  // the destination keeps case (an SFTP share)
    std::vector<std::string> files; // below src
    std::vector<std::string> failed;
    std::vector<std::string> written; // everything below dst afterwards
    std::int64_t copied;
};

void PrintTo(const FolderClashCase& c, std::ostream* os) {
    *os << c.name;
}

class FolderClashRunTest : public ::testing::TestWithParam<FolderClashCase> {};

// Two folders (or a folder and a file) whose names differ only in case would be one folder
// where case is ignored, and one's files could land over the other's: every file below each
// of them fails and none of them is written. Where case is kept, both are copied.
TEST_P(FolderClashRunTest, FoldersThatDifferOnlyInCaseFailWithEverythingBelow) {
    const auto& c = GetParam();
    TempTree tree;
    for (const auto& f : c.files) {
        tree.write("src/" + f, f, kOld);
    }
    ShareOps share;
    struct SftpOps final : FileOps {
        FileSystemTraits fileSystemTraits(const std::string&) override {
            return FileSystemTraits::ofGvfsMount("sftp:host=nas,user=bob");
        }
    } sftp;
    const auto run =
        test::copyOnce(selectionOf(tree), c.caseKept ? static_cast<FileOps&>(sftp) : share);
    ASSERT_TRUE(run.has_value());
    std::vector<std::string> failed;
    for (const auto& f : run->failures) {
        failed.push_back(f.path.substr(tree.path("src/").size()));
        EXPECT_NE(f.reason.find("differs only in case from '"), std::string::npos) << f.reason;
        EXPECT_NE(f.reason.find("', and //nas/docs takes them for one name"), std::string::npos)
            << f.reason;
    }
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(entriesBelow(tree, "dst"), c.written);
    EXPECT_EQ(run->counters.filesCopied, c.copied);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderClashRunTest,
    ::testing::Values(
        FolderClashCase{"folderVsFolder",
                        false,
                        {"Docs/a.txt", "docs/b.txt", "docs/deeper/c.txt", "keep.txt"},
                        {"Docs/a.txt", "docs/b.txt", "docs/deeper/c.txt"},
                        {"keep.txt"},
                        1},
        FolderClashCase{"folderVsFile",
                        false,
                        {"Notes/a.txt", "Notes/more/b.txt", "notes", "keep.txt"},
                        {"Notes/a.txt", "Notes/more/b.txt", "notes"},
                        {"keep.txt"},
                        1},
        FolderClashCase{"nonAsciiCase",
                        false,
                        {"\xc3\x89t\xc3\xa9/a.txt", "\xc3\xa9t\xc3\xa9/a.txt", "keep.txt"},
                        {"\xc3\x89t\xc3\xa9/a.txt", "\xc3\xa9t\xc3\xa9/a.txt"},
                        {"keep.txt"},
                        1},
        FolderClashCase{"nestedOneLevelDown",
                        false,
                        {"top/Sub/a.txt", "top/sub/b.txt", "top/c.txt", "top/other/d.txt"},
                        {"top/Sub/a.txt", "top/sub/b.txt"},
                        {"top/", "top/c.txt", "top/other/", "top/other/d.txt"},
                        2},
        FolderClashCase{"caseKeptCopiesBoth",
                        true,
                        {"Docs/a.txt", "docs/a.txt"},
                        {},
                        {"Docs/", "Docs/a.txt", "docs/", "docs/a.txt"},
                        2}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
