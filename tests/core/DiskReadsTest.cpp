#include "core/platform/DiskReads.h"

#include "tests/core/TempTree.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tavelin {
namespace {

// A /sys with one disk of two partitions, and a /proc/self, as the kernel lays them out.
struct FakeSystem {
    FakeSystem() {
        tree.write("sys/devices/vda/stat", "  100 5 2048 7 60 0 900 3 0 10 10 0 0 0 0 0 0\n");
        tree.write("sys/devices/vda/vda1/partition", "1\n");
        tree.write("sys/devices/vda/vda1/stat", "  50 0 1024 7 60 0 900 3 0 10 10\n");
        tree.write("sys/devices/vda/vda2/partition", "2\n");
        tree.write("sys/devices/vdb/stat", "  1 0 8 1 0 0 0 0 0 0 0\n");
        tree.mkdir("sys/dev/block");
        link("../../devices/vda", "sys/dev/block/254:0");
        link("../../devices/vda/vda1", "sys/dev/block/254:1");
        link("../../devices/vda/vda2", "sys/dev/block/254:2");
        link("../../devices/vdb", "sys/dev/block/254:16");
        tree.write("proc/io", "rchar: 99\nwchar: 0\nsyscr: 1\nsyscw: 0\nread_bytes: 4096\n"
                              "write_bytes: 0\ncancelled_write_bytes: 0\n");
    }
    void link(const char* target, const char* at) {
        ASSERT_EQ(::symlink(target, tree.path(at).c_str()), 0);
    }
    DiskReads reads(std::vector<dev_t> devices) {
        return DiskReads(devices, tree.path("sys"), tree.path("proc"));
    }
    test::TempTree tree;
};

TEST(DiskReadsTest, APartitionCountsAsItsWholeDiskAndEachDiskOnce) {
    FakeSystem sys;
    // Two partitions of one disk and the disk itself: its 2048 sectors, once.
    const auto one = sys.reads({::makedev(254, 1), ::makedev(254, 2), ::makedev(254, 0)});
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one.sample().disks, 2048 * 512);
    EXPECT_EQ(one.sample().ours, 4096);
    // Two disks add up.
    EXPECT_EQ(sys.reads({::makedev(254, 1), ::makedev(254, 16)}).sample().disks, (2048 + 8) * 512);
}

TEST(DiskReadsTest, FileSystemsWithoutADiskAreNotWatched) {
    FakeSystem sys;
    // tmpfs and FUSE have major 0; a device the system does not list is no disk either.
    EXPECT_TRUE(sys.reads({::makedev(0, 45), ::makedev(0, 61)}).empty());
    EXPECT_TRUE(sys.reads({::makedev(8, 3)}).empty());
}

// On this machine's own disk: reading a file past the cache shows in both counts.
TEST(DiskReadsRealTest, ReadsFromTheDiskAreCountedForItAndForThisProcess) {
    test::TempTree tree;
    tree.write("f", std::string(1 << 20, 'x'));
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("f").c_str(), &st), 0);
    const DiskReads reads({st.st_dev});
    if (reads.empty()) {
        GTEST_SKIP() << "the temporary folder is on no block device (tmpfs?)";
    }
    const int fd = ::open(tree.path("f").c_str(), O_RDONLY | O_DIRECT);
    if (fd < 0) {
        GTEST_SKIP() << "the file system takes no direct reads";
    }
    ::fsync(fd);
    const auto before = reads.sample();
    void* buffer = nullptr;
    ASSERT_EQ(::posix_memalign(&buffer, 4096, 1 << 20), 0);
    const std::unique_ptr<void, decltype(&std::free)> owned(buffer, &std::free);
    const ssize_t n = ::pread(fd, buffer, 1 << 20, 0);
    ::close(fd);
    ASSERT_EQ(n, 1 << 20);
    const auto after = reads.sample();
    EXPECT_GE(after.disks - before.disks, 1 << 20);
    EXPECT_GE(after.ours - before.ours, 1 << 20);
}

} // namespace
} // namespace tavelin
