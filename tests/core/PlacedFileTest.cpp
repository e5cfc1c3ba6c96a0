/*
 * Checks how copied files land at the destination. No placed file may keep the extended attribute
 * that marks temporaries. On file systems that can share extents, a copy shares them with its
 * source. A sparse file keeps its length and its holes. Mark cases vary what the destination
 * already holds, keepVersions and the source's mode. Reflink cases format and mount a loop image
 * and compare FIEMAP extents. Hole cases build files with pwrite and ftruncate and check how many
 * blocks the copy takes.
 */
#include "core/copy/FileOps.h"
#include "core/copy/TempFile.h"
#include "tests/core/CopyOnce.h"
#include "tests/core/LoopMount.h"
#include "tests/core/MarkedFiles.h"
#include "tests/core/TempTree.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tavelin {
namespace {

using test::LoopMount;
using test::markedFiles;
using test::shell;
using test::TempTree;

constexpr std::int64_t kT = 1'700'000'000;

// Uses lstat, so a link is judged itself rather than its target. It keeps all permission bits,
// including setuid, setgid and sticky. It gives 0 when lstat fails, and no case expects that mode.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct MarkCase {
    const char* name;
    // Each setup writes src/a.txt and src/sub/b.txt with the same contents, so the checks after
    // the copy are the same for every case.
    std::function<void(TempTree&)> setup; // writes src/a.txt and whatever dst holds
    bool keepVersions;
    // Expected permission bits of dst/a.txt after the copy.
    mode_t mode; // of the placed copy
};

void PrintTo(const MarkCase& c, std::ostream* os) {
    *os << c.name;
}

class PlacedFileMarkTest : public ::testing::TestWithParam<MarkCase> {};

// The mark only tells temporaries apart: a placed file that kept it would carry it on to
// other machines (rsync -X, tar --xattrs) and be shown to its user.
TEST_P(PlacedFileMarkTest, NoPlacedFileCarriesTheTemporarysMark) {
    const auto& c = GetParam();
    TempTree tree;
    tree.mkdir("dst");
    c.setup(tree);
    // Sets a user attribute on dst first; the test skips only when the file system answers
    // ENOTSUP, and any other outcome lets it go on.
    char probe = 'x';
    if (::setxattr(tree.path("dst").c_str(), "user.tavelin.probe", &probe, 1, 0) != 0 &&
        errno == ENOTSUP) {
        GTEST_SKIP() << "the test folder's file system keeps no extended attributes";
    }
    FileOps ops;
    Selection selection{tree.path("src"), tree.path("dst"), "*", true};
    selection.keepVersions = c.keepVersions;
    const auto r = test::copyOnce(selection, ops);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->succeeded());
    // Both source files are copied in every case: none exists yet, or each is 100 seconds older
    // than its source.
    EXPECT_EQ(r->counters.filesCopied, 2);
    EXPECT_EQ(tree.read("dst/a.txt"), "new a");
    EXPECT_EQ(tree.read("dst/sub/b.txt"), "new b");
    EXPECT_EQ(modeOf(tree.path("dst/a.txt")), c.mode);
    // Lists any file under dst still carrying the temporary's mark; replaced and kept versions are
    // included, since markedFiles walks all of dst.
    EXPECT_EQ(markedFiles(tree.path("dst")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlacedFileMarkTest,
    ::testing::Values(MarkCase{"freshCopy",
                               [](TempTree& fixture) {
                                   fixture.write("src/a.txt", "new a", kT);
                                   fixture.write("src/sub/b.txt", "new b", kT);
                               },
                               false, 0644},
                      MarkCase{"replacesAnOlderCopy",
                               [](TempTree& fixture) {
                                   fixture.write("src/a.txt", "new a", kT);
                                   fixture.write("src/sub/b.txt", "new b", kT);
                                   // Destination copies older than their sources, so the run
                                   // replaces both.
                                   fixture.write("dst/a.txt", "old", kT - 100);
                                   fixture.write("dst/sub/b.txt", "old", kT - 100);
                               },
                               false, 0644},
                      MarkCase{"keepsTheReplacedVersion",
                               [](TempTree& fixture) {
                                   fixture.write("src/a.txt", "new a", kT);
                                   fixture.write("src/sub/b.txt", "new b", kT);
                                   fixture.write("dst/a.txt", "old", kT - 100);
                                   fixture.write("dst/sub/b.txt", "old", kT - 100);
                               },
                               true, 0644},
                      MarkCase{"readOnlySource",
                               [](TempTree& fixture) {
                                   fixture.write("src/a.txt", "new a", kT);
                                   fixture.write("src/sub/b.txt", "new b", kT);
                                   ::chmod(fixture.path("src/a.txt").c_str(), 0444);
                               },
                               false, 0444},
                      MarkCase{"modeTheUmaskWouldCut",
                               [](TempTree& fixture) {
                                   fixture.write("src/a.txt", "new a", kT);
                                   fixture.write("src/sub/b.txt", "new b", kT);
                                   ::chmod(fixture.path("src/a.txt").c_str(), 0666);
                               },
                               false, 0666}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The physical extents of a file (FIEMAP), with their flags.
std::vector<fiemap_extent> extentsOf(const std::string& path) {
    // Empty when the file cannot be opened or the ioctl fails; callers assert a copy's list is not
    // empty.
    std::vector<fiemap_extent> extents;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return extents;
    }
    constexpr unsigned kMax = 64;
    // A fiemap header followed by room for kMax extents; a file with more than 64 extents reports
    // only its first 64.
    std::vector<char> buffer(sizeof(fiemap) + kMax * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = 0;
    map->fm_length = FIEMAP_MAX_OFFSET;
    // Flushes the file's dirty data first, so extents still waiting for allocation are reported.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kMax;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) == 0) {
        // fm_mapped_extents is the number the kernel filled in, at most fm_extent_count.
        extents.assign(map->fm_extents, map->fm_extents + map->fm_mapped_extents);
    }
    ::close(fd);
    return extents;
}

struct ReflinkCase {
    const char* name;
    const char* mkfs;
    const char* size;
};

void PrintTo(const ReflinkCase& c, std::ostream* os) {
    *os << c.name;
}

class ReflinkTest : public ::testing::TestWithParam<ReflinkCase> {};

// Where the file system can share extents, a copy shares them with its source (as
// `cp --reflink=auto` does) and takes no space of its own, down to the last, partial block.
TEST_P(ReflinkTest, CopiesShareTheSourcesExtents) {
    const auto& c = GetParam();
    TempTree tree;
    // Builds an image, formats it with the case's mkfs command at the given size and mounts it;
    // problem() holds the reason when any step could not be done, and the test then skips.
    LoopMount mount(tree.path("disk.img"), tree.path("mnt"), c.mkfs, c.size);
    if (!mount.problem().empty()) {
        GTEST_SKIP() << mount.problem();
    }
    // 3000 bytes, then 1048576+123 bytes ending in a partial block, then 2097152 bytes of whole
    // blocks.
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"small.txt", 3000},          // less than one block
        {"odd.bin", (1 << 20) + 123}, // ends in a partial block
        {"whole.bin", 2 << 20},       // whole blocks only
    };
    for (const auto& [name, size] : files) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // The pattern depends on size, so the three files differ from each other; for
            // small.txt the first byte is 'a' + 3000 % 26 = 'a' + 10.
            content[i] = static_cast<char>('a' + (i * 7 + size) % 26);
        }
        tree.write("mnt/src/" + name, content, kT);
    }
    // Flushes the mounted file system, so the source files have physical extents before they are
    // copied.
    ASSERT_TRUE(shell("sync -f '" + tree.path("mnt") + "'"));

    FileOps ops;
    const auto r = test::copyOnce({tree.path("mnt/src"), tree.path("mnt/dst"), "*", false}, ops);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->counters.filesCopied, static_cast<std::int64_t>(files.size()));

    for (const auto& [name, size] : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tree.read("mnt/dst/" + name), tree.read("mnt/src/" + name));
        const auto source = extentsOf(tree.path("mnt/src/" + name));
        const auto copy = extentsOf(tree.path("mnt/dst/" + name));
        ASSERT_FALSE(copy.empty());
        // The copy must have the same number of extents, each flagged shared and at the same
        // physical address as the source's.
        ASSERT_EQ(copy.size(), source.size());
        for (std::size_t i = 0; i < copy.size(); ++i) {
            EXPECT_NE(copy[i].fe_flags & FIEMAP_EXTENT_SHARED, 0u) << "extent " << i;
            EXPECT_EQ(copy[i].fe_physical, source[i].fe_physical) << "extent " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReflinkTest,
                         ::testing::Values(ReflinkCase{"xfs", "mkfs.xfs -q -f -m reflink=1",
                                                       "320M"},
                                           ReflinkCase{"btrfs", "mkfs.btrfs -q -f", "256M"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A file whose data ends before its length keeps its length and its holes.
struct HoleCase {
    const char* name;
    // Pairs of offset and data, each written with pwrite into the new file.
    std::vector<std::pair<off_t, std::string>> writes;
    // Final length set by ftruncate, at or past the end of the last write.
    off_t size;
};

void PrintTo(const HoleCase& c, std::ostream* os) {
    *os << c.name;
}

class TrailingHoleTest : public ::testing::TestWithParam<HoleCase> {};

TEST_P(TrailingHoleTest, KeepsLengthDataAndHoles) {
    const auto& c = GetParam();
    TempTree tree;
    tree.mkdir("src");
    {
        const int fd = ::open(tree.path("src/f.img").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        for (const auto& [offset, data] : c.writes) {
            ASSERT_EQ(::pwrite(fd, data.data(), data.size(), offset),
                      static_cast<ssize_t>(data.size()));
        }
        // Growing the file past its last write leaves a trailing hole with no blocks behind it.
        ASSERT_EQ(::ftruncate(fd, c.size), 0);
        ::close(fd);
    }
    FileOps ops;
    const auto r = test::copyOnce({tree.path("src"), tree.path("dst"), "*", false}, ops);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->counters.filesCopied, 1);
    // Bytes copied counts the logical length, holes included.
    EXPECT_EQ(r->counters.bytesCopied, c.size);
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("dst/f.img").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, c.size);
    // st_blocks is in 512-byte units; endsInAHole is 32 MiB long with ten bytes of data, so a copy
    // that wrote its holes out would take far more than 1 MiB.
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the holes were written out";
    EXPECT_EQ(tree.read("dst/f.img"), tree.read("src/f.img"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrailingHoleTest,
    ::testing::Values(HoleCase{"endsInAHole", {{0, "head"}, {8 << 20, "middle"}}, 32 << 20},
                      HoleCase{"onlyAHole", {}, 16 << 20},
                      HoleCase{"startsWithAHole", {{24 << 20, "tail"}}, (24 << 20) + 4}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
