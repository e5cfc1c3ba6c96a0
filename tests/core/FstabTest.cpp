// The system's fstab read from its file: which listed file system a destination would be
// written under while it is not mounted.
#include "core/platform/Fstab.h"

#include "tests/core/TempTree.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

// One row: a destination path and the fstab mount point expected to hold it while unmounted, or
// empty when none does.
struct FstabFileCase {
    const char* name;
    const char* destination;
    const char* unmounted;
};

void PrintTo(const FstabFileCase& c, std::ostream* os) {
    *os << c.name;
}

class FstabFileTest : public ::testing::TestWithParam<FstabFileCase> {};

TEST_P(FstabFileTest, NamesTheUnmountedFileSystemOfADestination) {
    test::TempTree tree;
    // The fstab written here mixes full-line and indented comments, swap entries, octal escapes in
    // mount points (\040 for a blank, \134 for a backslash) and a mount point written with a
    // trailing slash.
    tree.write("fstab", "# /etc/fstab: static file system information.\n"
                        "UUID=1111\t/\text4\terrors=remount-ro\t0\t1\n"
                        "UUID=2222 none swap sw 0 0\n"
                        "/dev/sda3 /swaparea swap sw 0 0\n"
                        "  # an indented comment /media/old ext4\n"
                        "LABEL=STICK /media/my\\040stick vfat noauto,user 0 0\n"
                        "//nas/docs /mnt/nas\\134share cifs noauto,credentials=/etc/nas 0 0\n"
                        "UUID=4444 /data/ ext4 defaults 0 2\n");
    // /data is mounted, so a destination below it names no unmounted file system, even though
    // fstab lists it as "/data/".
    const std::vector<Volume> mounted = {{"/", "ext4", "/dev/sda1", "8:1"},
                                         {"/data", "ext4", "/dev/sdb1", "8:17"}};
    EXPECT_EQ(Fstab::unmountedFor(GetParam().destination, tree.path("fstab"), mounted),
              GetParam().unmounted);
}

// In commentedOut, the indented comment line is not an entry. In swapIsNoFolder, /swaparea is
// listed only as swap, so it holds no destination.
INSTANTIATE_TEST_SUITE_P(Table, FstabFileTest,
                         ::testing::Values(FstabFileCase{"blankInTheMountPoint",
                                                         "/media/my stick/docs", "/media/my stick"},
                                           FstabFileCase{"backslashInTheMountPoint",
                                                         "/mnt/nas\\share/x", "/mnt/nas\\share"},
                                           FstabFileCase{"mountedWithATrailingSlashListed",
                                                         "/data/docs", ""},
                                           FstabFileCase{"commentedOut", "/media/old/docs", ""},
                                           FstabFileCase{"swapIsNoFolder", "/swaparea/x", ""}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A missing fstab file yields an empty answer rather than an error.
TEST(FstabFileTest, NoFstabListsNothing) {
    test::TempTree tree;
    EXPECT_EQ(Fstab::unmountedFor("/media/usb/docs", tree.path("no-fstab"), {}), "");
}

} // namespace
} // namespace tavelin
