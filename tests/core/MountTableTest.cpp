#include "core/platform/MountTable.h"

#include "tests/core/TempTree.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tavelin {
namespace {

TEST(MountTableTest, ListsRealVolumesRootFirstWithoutPseudoFileSystems) {
    const std::string fixture = "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
                                "23 1 0:22 / /sys rw - sysfs sysfs rw\n"
                                "25 1 0:5 / /dev rw - devtmpfs udev rw\n"
                                "26 25 0:23 / /dev/pts rw - devpts devpts rw\n"
                                "30 1 8:2 / /home rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                                "1 0 8:1 / / rw,relatime shared:2 - ext4 /dev/sda1 rw\n"
                                "31 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                                "40 1 8:17 / /media/bob/MY\\040STICK rw - vfat /dev/sdb1 rw\n"
                                "41 1 0:40 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                                "42 1 0:41 / /tmp rw - tmpfs tmpfs rw\n";
    const auto volumes = MountTable::parse(fixture);
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_EQ(volumes[0], (Volume{"/", "ext4", "/dev/sda1", "8:1"}));
    EXPECT_EQ(volumes[1].mountPoint, "/home");
    EXPECT_EQ(volumes[2], (Volume{"/media/bob/MY STICK", "vfat", "/dev/sdb1", "8:17"}));
    EXPECT_EQ(volumes[3].mountPoint, "/tmp");

    // The same table as a file, read the way the kernel's is.
    test::TempTree tree;
    tree.write("mountinfo", fixture);
    EXPECT_EQ(MountTable(tree.path("mountinfo")).list(), volumes);
}

TEST(MountTableTest, ThisMachineHasARoot) {
    const MountTable table;
    const auto volumes = table.list();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().mountPoint, "/");
    EXPECT_TRUE(table.isMountPoint("/"));
}

struct MountLineCase {
    const char* name;
    const char* lines; // after the root's line
    Volume expected;
};

void PrintTo(const MountLineCase& c, std::ostream* os) {
    *os << c.name;
}

class MountLineTest : public ::testing::TestWithParam<MountLineCase> {};

// Lines as the kernel writes them, in a fixture file read through the program's own path.
TEST_P(MountLineTest, ReadsTheVolumeAsMounted) {
    test::TempTree tree;
    tree.write("mountinfo", std::string("1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n") +
                                GetParam().lines);
    const auto volumes = MountTable(tree.path("mountinfo")).list();
    const auto& want = GetParam().expected;
    const auto found = std::find_if(volumes.begin(), volumes.end(), [&](const Volume& v) {
        return v.mountPoint == want.mountPoint;
    });
    ASSERT_NE(found, volumes.end()) << "no volume at " << want.mountPoint;
    EXPECT_EQ(*found, want);
    EXPECT_EQ(volumes.front().mountPoint, "/");
}

INSTANTIATE_TEST_SUITE_P(
    Table, MountLineTest,
    ::testing::Values(
        MountLineCase{"blank",
                      "40 1 8:17 / /media/bob/MY\\040STICK rw - vfat /dev/sdb1 rw\n",
                      {"/media/bob/MY STICK", "vfat", "/dev/sdb1", "8:17"}},
        MountLineCase{"tabNewLineAndBackslash",
                      "41 1 8:18 / /mnt/a\\011b\\012c\\134d rw - ext4 /dev/sdb2 rw\n",
                      {"/mnt/a\tb\nc\\d", "ext4", "/dev/sdb2", "8:18"}},
        MountLineCase{"blankInTheShare",
                      "42 1 0:50 / /mnt/nas rw - cifs //nas/my\\040docs rw,vers=3.1.1\n",
                      {"/mnt/nas", "cifs", "//nas/my docs", "0:50"}},
        MountLineCase{"optionalFields",
                      "43 1 8:33 / /srv/data rw shared:5 master:3 propagate_from:2 - xfs "
                      "/dev/sdc1 rw\n",
                      {"/srv/data", "xfs", "/dev/sdc1", "8:33"}},
        // No source at all: the device is empty, not the options after it.
        MountLineCase{"emptySource",
                      "44 1 0:60 / /mnt/fuse rw,nosuid - fuse.sshfs  rw,user_id=0\n",
                      {"/mnt/fuse", "fuse.sshfs", "", "0:60"}},
        MountLineCase{"laterMountHidesTheEarlier",
                      "45 1 8:49 / /mnt/usb rw - vfat /dev/sdd1 rw\n"
                      "46 45 8:65 / /mnt/usb rw - exfat /dev/sde1 rw\n",
                      {"/mnt/usb", "exfat", "/dev/sde1", "8:65"}},
        MountLineCase{"aMalformedLineIsPassedOver",
                      "47 1 8:81\n"
                      "48 1 8:97 / /mnt/after rw - ext4 /dev/sdg1 rw\n",
                      {"/mnt/after", "ext4", "/dev/sdg1", "8:97"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
