/*
 * Runs the copy engine against source and destination trees built to mislead it, and checks two
 * things: nothing is written outside the destination, and every entry it leaves uncopied is
 * reported. The traps are links in place of folders or files, a folder where a file goes, links
 * owned by another user, stale and look-alike temporaries, a destination nested in its source,
 * sparse files and edits that race the copy. Most cases are table rows: each builds a TempTree
 * with src, dst and outside, runs test::copyOnce or CopyEngine::runCopy, then checks counters,
 * failure reasons and the files left behind. RacingOps wraps FileOps so that a user's edit lands
 * just as copyData starts.
 */
#include "core/copy/CopyEngine.h"
#include "core/copy/FileOps.h"
#include "core/copy/TempFile.h"
#include "core/copy/TempName.h"
#include "tests/core/CopyOnce.h"
#include "tests/core/FakeVolumes.h"
#include "tests/core/TempTree.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

// A fixed whole-second timestamp for file times, so cases can order files by offsets such as kT -
// 10 or kT + 100.
constexpr std::int64_t kT = 1'700'000'000;
// Owner given to files and links in the root-only cases, so they belong to a user other than the
// one running the test.
constexpr uid_t kNobody = 65534;

// A temporary of this program left behind by a process that is gone.
void writeStaleTemporary(TempTree& tree, const std::string& folder) {
    const std::string name = TempName::make(0x7ffffff0, 1); // above any pid_max
    // The mark attribute carries the file's own name. A file with a temporary's name but no mark
    // is left alone, as temporaryLookAlikes shows.
    tree.write(folder + "/" + name, "half a file");
    ::setxattr(tree.path(folder + "/" + name).c_str(), TempFile::kMarkAttribute, name.data(),
               name.size(), 0);
}

// Uses lstat, so a link is reported as a link and not as its target. A missing path gives 0, which
// no S_IS* test accepts.
mode_t modeOf(const TempTree& tree, const std::string& relative) {
    struct stat st {};
    return ::lstat(tree.path(relative).c_str(), &st) == 0 ? st.st_mode : 0;
}

// One row of the hostile table. setup builds the trees, copied is the expected filesCopied, and
// check inspects the tree after the run.
struct HostileCase {
    const char* name;
    bool needsRoot;
    std::function<void(TempTree&)> setup;
    std::int64_t copied;
    const char* failure; // expected in the one failure's reason; empty: no failure
    std::function<void(const TempTree&)> check;
};

// Lets gtest name a failing case instead of dumping the bytes of a struct that holds std::function
// members.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileTreeTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileTreeTest, NeverWritesOutsideAndNeverSkipsInSilence) {
    const auto& c = GetParam();
    // Rows that need root call chown or lchown to kNobody, which fails for other users, so they
    // are skipped rather than run with the wrong owners.
    if (c.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "giving files to another user needs root";
    }
    TempTree tree;
    tree.mkdir("src");
    tree.mkdir("dst");
    tree.mkdir("outside");
    // Runs after the three folders exist, so setup can place links inside dst that point into
    // outside.
    c.setup(tree);
    FileOps ops;
    const auto r = test::copyOnce({tree.path("src"), tree.path("dst"), "*", true, false}, ops);
    // This only catches an error of the whole run; problems with single entries show up in
    // failures instead.
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->counters.filesCopied, c.copied);
    // The message after EXPECT_TRUE is only built when the check fails, so front() is never called
    // on an empty list.
    if (*c.failure == '\0') {
        EXPECT_TRUE(r->failures.empty()) << r->failures.front().reason;
    } else {
        // Exactly one failure: the hostile entry is reported once, not skipped in silence, and the
        // run as a whole does not count as succeeded.
        ASSERT_EQ(r->failures.size(), 1u);
        EXPECT_NE(r->failures[0].reason.find(c.failure), std::string::npos)
            << r->failures[0].reason;
        EXPECT_FALSE(r->succeeded());
    }
    // Holds for every row: a.txt in outside would mean the copy followed a link out of dst.
    EXPECT_EQ(tree.list("outside").find("a.txt"), std::string::npos) << tree.list("outside");
    c.check(tree);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileTreeTest,
    ::testing::Values(
        HostileCase{"destinationFolderIsALink", false,
                    [](TempTree& tree) {
                        // src/sub is a real folder while dst/sub links to outside. The copy must
                        // refuse to go down it, so a.txt never lands in outside and outside stays
                        // empty.
                        tree.write("src/sub/a.txt", "a", kT);
                        ::symlink(tree.path("outside").c_str(), tree.path("dst/sub").c_str());
                    },
                    0, "destination folder is a symbolic link",
                    [](const TempTree& tree) { EXPECT_EQ(tree.list("outside"), ""); }},
        HostileCase{"destinationFileIsALink", false,
                    [](TempTree& tree) {
                        // dst/a.txt links to an older file in outside, so the newer source is
                        // copied. The link must be replaced by a regular file and its target left
                        // as it was.
                        tree.write("src/a.txt", "new", kT);
                        tree.write("outside/target.txt", "keep", kT - 10);
                        ::symlink(tree.path("outside/target.txt").c_str(),
                                  tree.path("dst/a.txt").c_str());
                    },
                    1, "",
                    [](const TempTree& tree) {
                        // Checked with lstat, this proves the link itself was replaced and not
                        // written through.
                        EXPECT_TRUE(S_ISREG(modeOf(tree, "dst/a.txt")));
                        EXPECT_EQ(tree.read("dst/a.txt"), "new");
                        EXPECT_EQ(tree.read("outside/target.txt"), "keep");
                    }},
        HostileCase{"folderInTheWay", false,
                    [](TempTree& tree) {
                        // A folder bearing the file's name is newer than the source. It must be
                        // reported as a failure and stay a folder.
                        tree.write("src/a.txt", "a", kT);
                        tree.mkdir("dst/a.txt");
                        tree.setMtime("dst/a.txt", kT + 100); // newer: used to be skipped quietly
                    },
                    0, "a folder is in the way",
                    [](const TempTree& tree) { EXPECT_TRUE(S_ISDIR(modeOf(tree, "dst/a.txt"))); }},
        HostileCase{"linkToFolderInTheWay", false,
                    [](TempTree& tree) {
                        // A link to a folder sits at the file's name. It is reported, and it stays
                        // a link.
                        tree.write("src/a.txt", "a", kT);
                        ::symlink(tree.path("outside").c_str(), tree.path("dst/a.txt").c_str());
                    },
                    0, "a link to a folder is in the way",
                    [](const TempTree& tree) { EXPECT_TRUE(S_ISLNK(modeOf(tree, "dst/a.txt"))); }},
        HostileCase{"sourceLinkOfAnotherUser", true,
                    [](TempTree& tree) {
                        // Together with the next row: a source link owned by kNobody is refused
                        // when its target is someone else's private file, and followed when
                        // kNobody owns the target too.
                        tree.write("secret", "root only", kT);
                        ::chmod(tree.path("secret").c_str(), 0600);
                        ::symlink(tree.path("secret").c_str(), tree.path("src/a.txt").c_str());
                        ::lchown(tree.path("src/a.txt").c_str(), kNobody, kNobody);
                    },
                    0, "link owned by another user",
                    [](const TempTree& tree) { EXPECT_FALSE(tree.exists("dst/a.txt")); }},
        HostileCase{"sourceLinkOfTheTargetsOwner", true,
                    [](TempTree& tree) {
                        tree.write("theirs", "shared", kT);
                        ::chown(tree.path("theirs").c_str(), kNobody, kNobody);
                        ::symlink(tree.path("theirs").c_str(), tree.path("src/a.txt").c_str());
                        ::lchown(tree.path("src/a.txt").c_str(), kNobody, kNobody);
                    },
                    1, "",
                    [](const TempTree& tree) { EXPECT_EQ(tree.read("dst/a.txt"), "shared"); }},
        HostileCase{"privateFolderStaysPrivate", false,
                    [](TempTree& tree) {
                        // Folder permissions carry over: 0700 stays 0700 and 0775 stays 0775, so a
                        // private folder does not become readable in dst.
                        tree.write("src/private/a.txt", "a", kT);
                        tree.write("src/shared/b.txt", "b", kT);
                        ::chmod(tree.path("src/private").c_str(), 0700);
                        ::chmod(tree.path("src/shared").c_str(), 0775);
                    },
                    2, "",
                    [](const TempTree& tree) {
                        // The mask drops the file type bits and keeps the permission, setuid,
                        // setgid and sticky bits.
                        EXPECT_EQ(modeOf(tree, "dst/private") & 07777, 0700u);
                        EXPECT_EQ(modeOf(tree, "dst/shared") & 07777, 0775u);
                    }},
        HostileCase{"editedAgainWithinTheSameSecond", false,
                    [](TempTree& tree) {
                        // Both files share the whole second kT and differ only in nanoseconds: 700
                        // ms for the source, 200 ms for the destination. The source is newer only
                        // at sub-second precision, yet it must still be copied.
                        tree.write("src/a.txt", "edit 2", kT);
                        tree.write("dst/a.txt", "edit 1", kT);
                        // Each pair sets the access time and then the modification time.
                        const struct timespec src[2] = {{kT, 700'000'000}, {kT, 700'000'000}};
                        const struct timespec dst[2] = {{kT, 200'000'000}, {kT, 200'000'000}};
                        ::utimensat(AT_FDCWD, tree.path("src/a.txt").c_str(), src, 0);
                        ::utimensat(AT_FDCWD, tree.path("dst/a.txt").c_str(), dst, 0);
                    },
                    1, "",
                    [](const TempTree& tree) { EXPECT_EQ(tree.read("dst/a.txt"), "edit 2"); }},
        HostileCase{"temporaryLookAlikes", false,
                    [](TempTree& tree) {
                        // lookAlike has a temporary's name but no mark. In src and in dst/old it
                        // is a user's file: it is copied and kept. Only the marked stale file in
                        // dst/old goes. copied is 2: lookAlike and a.doc.
                        const std::string lookAlike = TempName::make(0x7ffffff1, 7);
                        tree.write("src/" + lookAlike, "a user's file", kT);
                        tree.write("dst/old/" + lookAlike, "another user's file", kT);
                        tree.write("src/old/a.doc", "d", kT);
                        writeStaleTemporary(tree, "dst/old");
                    },
                    2, "",
                    [](const TempTree& tree) {
                        const std::string lookAlike = TempName::make(0x7ffffff1, 7);
                        EXPECT_EQ(tree.read("dst/" + lookAlike), "a user's file");
                        EXPECT_EQ(tree.read("dst/old/" + lookAlike), "another user's file");
                        EXPECT_EQ(tree.list("dst/old"), lookAlike + " a.doc");
                    }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A stale temporary goes even where the pattern matches nothing in that folder.
TEST(StaleTemporaryTest, IsRemovedWhateverThePattern) {
    // dst/sub also gets a stale temporary below, while the *.txt pattern matches no file anywhere.
    TempTree tree;
    tree.write("src/sub/keep.doc", "d", kT);
    tree.write("dst/sub/keep.doc", "d", kT);
    writeStaleTemporary(tree, "dst/sub");
    // A marked temporary named with this process's pid stands for a copy that is still being
    // written.
    const std::string mine = TempName::make(::getpid(), 1);
    tree.write("dst/" + mine, "in progress");
    ::setxattr(tree.path("dst/" + mine).c_str(), TempFile::kMarkAttribute, mine.data(), mine.size(),
               0);
    FileOps ops;
    const auto r = test::copyOnce({tree.path("src"), tree.path("dst"), "*.txt", true, false}, ops);
    ASSERT_TRUE(r.has_value());
    // No .txt files exist, so nothing counts; yet the stale file in dst/sub is still gone on the
    // next line.
    EXPECT_EQ(r->totals.totalFiles, 0);
    EXPECT_EQ(tree.list("dst/sub"), "keep.doc");
    EXPECT_TRUE(tree.exists("dst/" + mine)); // a live process may still be writing it
}

// Both paths are relative to the tree. The destination always ends up at s/bk, reached directly or
// through a link.
struct NestingCase {
    const char* name;
    const char* source;      // relative to the tree
    const char* destination; // relative to the tree
};

void PrintTo(const NestingCase& c, std::ostream* os) {
    *os << c.name;
}

class NestingTest : public ::testing::TestWithParam<NestingCase> {};

// The destination inside the source is recognised by identity, however either is reached.
TEST_P(NestingTest, RepeatedRunsCopyTheTreeOnce) {
    const auto& c = GetParam();
    TempTree tree;
    tree.write("s/a.txt", "a", kT);
    tree.write("s/sub/b.txt", "b", kT);
    // The relative target "s" resolves next to the link, so linksrc and linkdst are other names
    // for s.
    ASSERT_EQ(::symlink("s", tree.path("linksrc").c_str()), 0);
    ASSERT_EQ(::symlink("s", tree.path("linkdst").c_str()), 0);
    test::FakeVolumes volumes;
    FileOps ops;
    // Uses one engine for all three runs, with FakeVolumes and the real FileOps.
    const CopyEngine engine(volumes, ops);
    // If s/bk were not recognised as lying inside the source, each later run would copy bk into
    // bk/bk and totalFiles would grow past 2.
    for (int i = 0; i < 3; ++i) {
        const auto r = engine.runCopy({tree.path(c.source), tree.path(c.destination), "*", true});
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->totals.totalFiles, 2) << "run " << i;
        EXPECT_TRUE(r->succeeded());
    }
    EXPECT_EQ(tree.list("s/bk"), "a.txt sub");
    EXPECT_EQ(tree.list("s/bk/sub"), "b.txt");
    // Four means the two source files plus their two copies; a nested bk/bk would raise the count.
    EXPECT_EQ(tree.fileCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NestingTest,
    ::testing::Values(NestingCase{"sourceThroughALink", "linksrc", "s/bk"},
                      NestingCase{"destinationThroughALink", "s", "linkdst/bk"},
                      NestingCase{"bothThroughLinks", "linksrc", "linkdst/bk"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SparseFileTest, StaysSparseAndKeepsItsData) {
    TempTree tree;
    tree.mkdir("src");
    // The file is 5 GiB (5 << 30 bytes), with data only at offset 0, at 2 GiB and in the last 4
    // bytes; the rest is holes.
    constexpr off_t kSize = 5LL << 30;
    {
        const int fd = ::open(tree.path("src/disk.img").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);
        ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(::pwrite(fd, "middle", 6, 2LL << 30), 6);
        ASSERT_EQ(::pwrite(fd, "tail", 4, kSize - 4), 4);
        ::close(fd);
    }
    FileOps ops;
    const auto r = test::copyOnce({tree.path("src"), tree.path("dst"), "*", false}, ops);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->counters.filesCopied, 1);
    // bytesCopied counts the full logical size, holes included.
    EXPECT_EQ(r->counters.bytesCopied, kSize);
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("dst/disk.img").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kSize);
    // st_blocks is in 512-byte units. Under 16 MiB allocated means the holes were not filled in
    // with about 5 GiB of zeros.
    EXPECT_LT(st.st_blocks * 512, 16 << 20) << "the holes were written out";
    const int fd = ::open(tree.path("dst/disk.img").c_str(), O_RDONLY);
    char buf[8] = {};
    EXPECT_EQ(::pread(fd, buf, 6, 2LL << 30), 6);
    EXPECT_EQ(std::string(buf, 6), "middle");
    EXPECT_EQ(::pread(fd, buf, 4, kSize - 4), 4);
    EXPECT_EQ(std::string(buf, 4), "tail");
    // Offset 1 GiB lies in a hole and must read back as zeros.
    EXPECT_EQ(::pread(fd, buf, 4, 1LL << 30), 4);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    ::close(fd);
}

// Across two kinds of file system the kernel will not copy: data goes through reads and writes,
// and a stop request must still end a large file within one chunk.
TEST(CopyDataTest, PlainReadWriteCopyStopsWithinOneChunk) {
    TempTree tree;
    // An in-memory file stands for a source on a different kind of file system.
    const int in = ::memfd_create("source", MFD_CLOEXEC);
    ASSERT_GE(in, 0);
    const std::string mib(1 << 20, 'x');
    // Builds a 192 MiB source from 1 MiB writes.
    for (int i = 0; i < 192; ++i) {
        ASSERT_EQ(::write(in, mib.data(), mib.size()), static_cast<ssize_t>(mib.size()));
    }
    tree.mkdir("dst");
    const int out = ::open(tree.path("dst/big").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(out, 0);
    int asked = 0;
    FileOps ops;
    // The stop check says yes on its first call, so copyData must give ECANCELED after asking
    // exactly once.
    const auto copied = ops.copyData(in, out, 192 << 20, [&] { return ++asked >= 1; });
    struct stat st {};
    ::fstat(out, &st);
    ::close(in);
    ::close(out);
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error(), ECANCELED);
    EXPECT_EQ(asked, 1);
    // At most 17 MiB of the 192 MiB may be allocated when the copy stops.
    EXPECT_LE(st.st_blocks * 512, 17 << 20);
}

// A change by the user while the copy is under way wins over the copy.
class RacingOps final : public FileOps {
  public:
    explicit RacingOps(std::function<void()> during) : during_(std::move(during)) {}
    std::expected<std::int64_t, int> copyData(int in, int out, std::int64_t size,
                                              const StopCheck& stop,
                                              CopyHints* hints = nullptr) override {
        // The user's change happens after the engine has chosen to copy, and just before the data
        // moves.
        during_();
        return FileOps::copyData(in, out, size, stop, hints);
    }

  private:
    std::function<void()> during_;
};

struct RaceCase {
    const char* name;
    bool destinationExists;
};

void PrintTo(const RaceCase& c, std::ostream* os) {
    *os << c.name;
}

class RaceTest : public ::testing::TestWithParam<RaceCase> {};

TEST_P(RaceTest, TheUsersChangeIsKept) {
    TempTree tree;
    tree.write("src/a.txt", "source", kT);
    if (GetParam().destinationExists) {
        // The destination is 100 seconds older than the source, so the source would be copied over
        // it.
        tree.write("dst/a.txt", "old", kT - 100);
    } else {
        tree.mkdir("dst");
    }
    // The edit gets time kT + 5, newer than the source.
    RacingOps racing([&] { tree.write("dst/a.txt", "the user's edit", kT + 5); });
    const auto r = test::copyOnce({tree.path("src"), tree.path("dst"), "*", false}, racing);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(tree.read("dst/a.txt"), "the user's edit");
    // Nothing counts as copied. The single failure names the change, and the user's text survives.
    EXPECT_EQ(r->counters.filesCopied, 0);
    ASSERT_EQ(r->failures.size(), 1u);
    EXPECT_NE(r->failures[0].reason.find("changed during the copy"), std::string::npos)
        << r->failures[0].reason;
    // Only a.txt is left: no temporary from the abandoned copy remains.
    EXPECT_EQ(tree.list("dst"), "a.txt");
}

INSTANTIATE_TEST_SUITE_P(Table, RaceTest,
                         ::testing::Values(RaceCase{"destinationReplaced", true},
                                           RaceCase{"destinationAppeared", false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
