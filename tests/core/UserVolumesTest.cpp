// Which volumes a first start may offer as the destination: only the user's own drives, told
// from a mount table, a device tree and an fstab given as fixtures.
#include "core/platform/UserVolumes.h"

#include "core/platform/MountTable.h"
#include "tests/core/TempTree.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace tavelin {
namespace {

using test::TempTree;

// The mount table of a desktop, with a sandbox's mount, a system partition, another user's
// stick and drives of bob's own.
const char* const kMountInfo = "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
                               "2 1 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
                               "3 1 8:3 / /home rw - ext4 /dev/sda3 rw\n"
                               "4 1 0:45 / /mnt/sandboxing rw - fuse.sandbox sandbox rw\n"
                               "5 1 8:17 / /media/bob/STICK rw - vfat /dev/sdb1 rw\n"
                               "6 1 179:1 / /run/media/bob/CARD rw - exfat /dev/mmcblk0p1 rw\n"
                               "7 1 8:18 / /mnt/usb rw - ext4 /dev/sdb2 rw\n"
                               "8 1 8:4 / /srv/backup rw - ext4 /dev/sda4 rw\n"
                               "9 1 8:5 / /media/bob/RECOVERY rw - ext4 /dev/sda5 rw\n"
                               "10 1 8:33 / /media/alice/STICK rw - vfat /dev/sdc1 rw\n"
                               "11 1 11:0 / /mnt/cdrom ro - iso9660 /dev/sr0 ro\n"
                               "12 1 7:0 / /var/lib/images rw - squashfs /dev/loop0 ro\n"
                               "13 1 0:50 / /run/user/1000/doc rw - fuse.portal portal rw\n";

// The last two rows decide two cases of the table below: /srv/backup, a fixed SATA partition, is
// expected to be offered through x-gvfs-show, and /media/bob/RECOVERY, mounted under bob's media
// folder, is expected not to be, through x-gvfs-hide.
const char* const kFstab = "# <file system> <mount point> <type> <options> <dump> <pass>\n"
                           "UUID=1 / ext4 defaults 0 1\n"
                           "UUID=4 /srv/backup ext4 defaults,x-gvfs-show 0 2\n"
                           "UUID=5 /media/bob/RECOVERY ext4 defaults,x-gvfs-hide 0 2\n";

// A device tree with disks on SATA, USB, an SD card slot, a CD drive and a loop device.
class DeviceTree {
  public:
    // Lays out a sysfs-like tree: each disk gets a folder under sys/devices with a removable file,
    // each partition a subfolder with a partition file, and each device a symlink under
    // sys/dev/block named by its major:minor number. These numbers match the third column of
    // kMountInfo, e.g. /mnt/usb is 8:18, which links to sdb2.
    DeviceTree() {
        disk("pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "8:0", false,
             {{"sda1", "8:1"}, {"sda2", "8:2"}, {"sda3", "8:3"}, {"sda4", "8:4"}, {"sda5", "8:5"}});
        // This disk's removable file says 0, like the SATA disks', so in this tree only the usb2
        // folder in its path sets it apart from them.
        disk("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "8:16",
             false, {{"sdb1", "8:17"}, {"sdb2", "8:18"}});
        // sdc sits on SATA like sda; its one partition backs alice's stick.
        disk("pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sdc", "8:32", false,
             {{"sdc1", "8:33"}});
        disk("platform/soc/mmc_host/mmc0/mmc0:0001/block/mmcblk0", "179:0", false,
             {{"mmcblk0p1", "179:1"}});
        // sr0 is the only disk marked removable; it backs /mnt/cdrom.
        disk("pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sr0", "11:0", true, {});
        // The loop device has no partitions; it backs /var/lib/images.
        disk("virtual/block/loop0", "7:0", false, {});
    }

    // tree_ lives as long as the DeviceTree, so this root stays valid while the object does.
    std::string root() const { return tree_.path("sys"); }

  private:
    // number is a major:minor pair; partitions pairs each partition's folder name with its own
    // number.
    void disk(const std::string& path, const std::string& number, bool removable,
              std::initializer_list<std::pair<const char*, const char*>> partitions) {
        const std::string folder = "sys/devices/" + path;
        tree_.write(folder + "/removable", removable ? "1\n" : "0\n");
        link(number, folder);
        for (const auto& [name, partNumber] : partitions) {
            tree_.write(folder + "/" + name + "/partition", "1\n");
            link(partNumber, folder + "/" + name);
        }
    }
    void link(const std::string& number, const std::string& folder) {
        // create_directories accepts an existing folder, so repeating this on each call is
        // harmless.
        tree_.mkdir("sys/dev/block");
        // create_directory_symlink throws if the link already exists, so each number in the tree
        // must be distinct.
        std::filesystem::create_directory_symlink(tree_.path(folder),
                                                  tree_.path("sys/dev/block/" + number));
    }

    TempTree tree_;
};

struct UserVolumeCase {
    const char* mountPoint;
    bool offered;
    const char* why;
};

void PrintTo(const UserVolumeCase& c, std::ostream* os) {
    *os << c.mountPoint << " (" << c.why << ")";
}

class UserVolumeTest : public ::testing::TestWithParam<UserVolumeCase> {};

TEST_P(UserVolumeTest, OnlyTheUsersOwnDrivesAreOffered) {
    // Static, so the tree is built once for all cases of the table and removed when the program
    // ends.
    static const DeviceTree devices;
    const auto volumes = MountTable::parse(kMountInfo);
    const auto v = std::find_if(volumes.begin(), volumes.end(), [](const Volume& x) {
        return x.mountPoint == GetParam().mountPoint;
    });
    // Fails the case, rather than testing nothing, when the parser drops the mount point it names.
    ASSERT_NE(v, volumes.end()) << "not in the drive list";
    // The user, the device tree's root and the fstab text are handed over together.
    const UserVolumes::System system{"bob", devices.root(), kFstab};
    EXPECT_EQ(UserVolumes::isUserVolume(*v, system), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserVolumeTest,
    ::testing::Values(UserVolumeCase{"/", false, "the system"},
                      UserVolumeCase{"/boot/efi", false, "a system partition"},
                      UserVolumeCase{"/home", false, "a fixed disk"},
                      UserVolumeCase{"/mnt/sandboxing", false, "a sandbox's mount"},
                      UserVolumeCase{"/media/bob/STICK", true, "mounted for bob"},
                      UserVolumeCase{"/run/media/bob/CARD", true, "mounted for bob"},
                      UserVolumeCase{"/mnt/usb", true, "a USB disk"},
                      UserVolumeCase{"/srv/backup", true, "fstab: x-gvfs-show"},
                      UserVolumeCase{"/media/bob/RECOVERY", false, "fstab: x-gvfs-hide"},
                      UserVolumeCase{"/media/alice/STICK", false, "another user's"},
                      UserVolumeCase{"/mnt/cdrom", true, "a removable medium"},
                      UserVolumeCase{"/var/lib/images", false, "a loop device"}),
    [](const auto& testCase) {
        // The test name comes from the mount point: every character that is not a letter or digit
        // becomes '_' and the leading one is cut, e.g. "/boot/efi" gives "_boot_efi" and then
        // "boot_efi"; "/" alone would give "" and is named root instead.
        std::string name = testCase.param.mountPoint;
        std::replace_if(
            name.begin(), name.end(), [](unsigned char ch) { return std::isalnum(ch) == 0; }, '_');
        return name == "_" ? std::string("root") : name.substr(1);
    });

// The desktop's mounts for its users are drives to choose from; the rest of /run is not.
TEST(UserVolumesTest, TheDriveListHoldsRunMediaButNotTheRestOfRun) {
    // A set makes each count 0 or 1.
    std::set<std::string> points;
    for (const auto& v : MountTable::parse(kMountInfo)) {
        points.insert(v.mountPoint);
    }
    EXPECT_EQ(points.count("/run/media/bob/CARD"), 1u);
    EXPECT_EQ(points.count("/run/user/1000/doc"), 0u);
}

// Volumes the test names, of which some are the user's own and some cannot be read now.
class ChosenVolumes final : public Volumes {
  public:
    // Each point becomes an ext4 volume on /dev/x; own decides isUserVolume and gone decides
    // isAvailable, both by mount point.
    ChosenVolumes(std::vector<std::string> points, std::set<std::string> own,
                  std::set<std::string> gone = {})
        : own_(std::move(own)), gone_(std::move(gone)) {
        for (auto& p : points) {
            volumes_.push_back(Volume{p, "ext4", "/dev/x", ""});
        }
    }
    std::vector<Volume> list() const override { return volumes_; }
    bool isUserVolume(const Volume& v) const override { return own_.count(v.mountPoint) != 0; }
    bool isAvailable(const std::string& m) const override { return gone_.count(m) == 0; }

  private:
    std::vector<Volume> volumes_;
    std::set<std::string> own_;
    std::set<std::string> gone_;
};

struct FirstStartCase {
    const char* name;
    const char* source;
    std::set<std::string> own;
    std::set<std::string> gone;
    const char* destination;
};

void PrintTo(const FirstStartCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstStartTest : public ::testing::TestWithParam<FirstStartCase> {};

TEST_P(FirstStartTest, OffersAUserDriveElseTheSourceItself) {
    const auto& c = GetParam();
    // Six points in this order; the cases vary only which of them are the user's own and which
    // cannot be read now.
    const ChosenVolumes volumes(
        {"/", "/home", "/boot/efi", "/mnt/sandboxing", "/media/bob/STICK", "/run/media/bob/CARD"},
        c.own, c.gone);
    EXPECT_EQ(volumes.firstStartDestination(c.source), c.destination);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstStartTest,
    ::testing::Values(
        FirstStartCase{"aStick", "/home/bob", {"/media/bob/STICK"}, {}, "/media/bob/STICK"},
        FirstStartCase{"noDriveOfTheUsers", "/home/bob", {}, {}, "/home/bob"},
        FirstStartCase{"theSourceIsOnTheStick",
                       "/media/bob/STICK/docs",
                       {"/media/bob/STICK", "/run/media/bob/CARD"},
                       {},
                       "/run/media/bob/CARD"},
        FirstStartCase{"theStickCannotBeReadNow",
                       "/home/bob",
                       {"/media/bob/STICK"},
                       {"/media/bob/STICK"},
                       "/home/bob"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
