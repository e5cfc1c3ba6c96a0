#include "core/platform/NetworkShare.h"

#include "core/net/ShareMounter.h"
#include "core/platform/Fstab.h"
#include "tests/core/TempTree.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

struct ShareCase {
    const char* name;
    const char* typed;
    const char* expected; // "@" stands for the test's desktop share folder; "!" an error
};

void PrintTo(const ShareCase& c, std::ostream* os) {
    *os << c.name;
}

class NetworkShareTest : public ::testing::TestWithParam<ShareCase> {};

TEST_P(NetworkShareTest, TypedPathIsTheFolderOfItsMountedShare) {
    const auto& c = GetParam();
    test::TempTree tree;
    tree.mkdir("gvfs/smb-share:domain=WORK,server=fileserver,share=photos,user=bob");
    const std::vector<Volume> mounts = {
        {"/", "ext4", "/dev/sda1", "8:1"},
        {"/mnt/nas docs", "cifs", "//NAS/Docs", "0:50"},
        {"/mnt/other", "ext4", "//nas/backup", "8:3"}, // not a network mount
    };
    const auto local = NetworkShare::resolve(c.typed, mounts, tree.path("gvfs"));
    std::string expected = c.expected;
    if (expected == "!") {
        ASSERT_FALSE(local.has_value()) << *local;
        EXPECT_NE(local.error().message.find("is not mounted"), std::string::npos);
        return;
    }
    if (expected.starts_with("@")) {
        expected = tree.path("gvfs") + expected.substr(1);
    }
    ASSERT_TRUE(local.has_value()) << local.error().message;
    EXPECT_EQ(*local, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetworkShareTest,
    ::testing::Values(
        ShareCase{"cifsMount", "//nas/docs/reports/2026", "/mnt/nas docs/reports/2026"},
        ShareCase{"backslashesAndCase", "\\\\Nas\\DOCS\\reports", "/mnt/nas docs/reports"},
        ShareCase{"shareRoot", "//nas/docs/", "/mnt/nas docs"},
        ShareCase{"desktopMount", "//FileServer/Photos/2026",
                  "@/smb-share:domain=WORK,server=fileserver,share=photos,user=bob/2026"},
        ShareCase{"notMounted", "//nosuch/share/docs", "!"},
        ShareCase{"onlyALocalFileSystemOfThatName", "//nas/backup/x", "!"},
        ShareCase{"plainPathAsTyped", "/srv/backup", "/srv/backup"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(NetworkShareTest, NotMountedNamesTheShare) {
    const auto local = NetworkShare::resolve("\\\\nosuch\\share\\docs", {}, "");
    ASSERT_FALSE(local.has_value());
    EXPECT_EQ(local.error().message, "network share //nosuch/share is not mounted");
}

struct RefusedCase {
    const char* name;
    const char* typed;
    const char* says;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class TypedPathRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

// Each would otherwise be a folder below wherever the program happens to run.
TEST_P(TypedPathRefusedTest, SaysWhatToTypeInstead) {
    const auto& c = GetParam();
    const auto local = NetworkShare::resolve(c.typed, {}, "");
    ASSERT_FALSE(local.has_value()) << *local;
    EXPECT_NE(local.error().message.find(c.says), std::string::npos) << local.error().message;
    EXPECT_FALSE(NetworkShare::checkTyped(c.typed).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TypedPathRefusedTest,
    ::testing::Values(
        RefusedCase{"relativeName", "backup", "type a network path (//server/share/folder"},
        RefusedCase{"dotRelative", "./backup/x", "neither a network path nor a full folder path"},
        RefusedCase{"httpUri", "http://host/x", "http:// cannot be mounted"},
        RefusedCase{"smbUriWithoutShare", "smb://nas", "type smb://server/share/folder"},
        RefusedCase{"serverWithoutShare", "\\\\nas", "needs a server and a share"},
        RefusedCase{"empty", "", "no destination folder given"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Records what it was asked and answers with a folder below /gvfs.
class FakeMounter : public ShareMounter {
  public:
    Result<std::string> localFolder(const NetworkAddress& address,
                                    const std::string& credentialsFile) const override {
        asked += address.uri() + " with '" + credentialsFile + "';";
        return "/gvfs/" + address.host + (address.rest.empty() ? "" : "/" + address.rest);
    }
    mutable std::string asked;
};

struct MountCase {
    const char* name;
    const char* typed;
    const char* expected;
    const char* asked; // what the mounter was asked; "" when it must not be
};

void PrintTo(const MountCase& c, std::ostream* os) {
    *os << c.name;
}

class MountOnDemandTest : public ::testing::TestWithParam<MountCase> {};

// A kernel mount of the share is used as it is; only a share that has none is mounted, and
// it gets the task's login file.
TEST_P(MountOnDemandTest, OnlyAShareWithoutAMountIsMounted) {
    const auto& c = GetParam();
    const std::vector<Volume> mounts = {{"/mnt/nas docs", "cifs", "//NAS/Docs", "0:50"}};
    FakeMounter mounter;
    const auto local = NetworkShare::resolve(c.typed, mounts, "", &mounter, "/home/bob/.nas");
    ASSERT_TRUE(local.has_value()) << local.error().message;
    EXPECT_EQ(*local, c.expected);
    EXPECT_EQ(mounter.asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MountOnDemandTest,
    ::testing::Values(MountCase{"kernelMount", "//nas/docs/x", "/mnt/nas docs/x", ""},
                      MountCase{"smbUriOfAKernelMount", "smb://NAS/docs/x", "/mnt/nas docs/x", ""},
                      MountCase{"uncNotMounted", R"(\\server\share\a\b)", "/gvfs/server/a/b",
                                "smb://server/share/a/b with '/home/bob/.nas';"},
                      MountCase{"smbUriWithPort", "smb://nas:4455/docs/x", "/gvfs/nas/x",
                                "smb://nas:4455/docs/x with '/home/bob/.nas';"},
                      MountCase{"sftp", "sftp://bob@host/srv/b", "/gvfs/host/srv/b",
                                "sftp://bob@host/srv/b with '/home/bob/.nas';"},
                      MountCase{"localPath", "/srv/backup", "/srv/backup", ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(MountOnDemandTest, AUriWithoutAMounterIsNotMounted) {
    const auto local = NetworkShare::resolve("sftp://bob@host:2222/srv", {}, "");
    ASSERT_FALSE(local.has_value());
    EXPECT_EQ(local.error().message, "network share sftp://host:2222 is not mounted");
}

TEST(MountOnDemandTest, APasswordInAUriIsRefusedWithoutRepeatingIt) {
    const auto ok = NetworkShare::checkTyped("smb://bob:s3cret@nas/docs");
    ASSERT_FALSE(ok.has_value());
    EXPECT_EQ(ok.error().message.find("s3cret"), std::string::npos) << ok.error().message;
    EXPECT_NE(ok.error().message.find("password"), std::string::npos);
}

struct FstabCase {
    const char* name;
    const char* destination;
    const char* unmounted;
};

void PrintTo(const FstabCase& c, std::ostream* os) {
    *os << c.name;
}

class FstabTest : public ::testing::TestWithParam<FstabCase> {};

TEST_P(FstabTest, ADestinationOnAnUnmountedListedFileSystemIsNamed) {
    const std::string fstab = "# /etc/fstab\n"
                              "UUID=1111 / ext4 defaults 0 1\n"
                              "UUID=2222 none swap sw 0 0\n"
                              "UUID=3333 /media/usb vfat noauto,user 0 0\n"
                              "UUID=4444 /data ext4 defaults 0 2\n"
                              "UUID=5555 /data/archive\\040disk xfs noauto 0 0\n";
    const std::vector<Volume> mounted = {{"/", "ext4", "/dev/sda1", "8:1"},
                                         {"/data", "ext4", "/dev/sdb1", "8:17"}};
    EXPECT_EQ(Fstab::unmountedFor(GetParam().destination, Fstab::mountPoints(fstab), mounted),
              GetParam().unmounted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FstabTest,
    ::testing::Values(FstabCase{"unpluggedStick", "/media/usb/docs", "/media/usb"},
                      FstabCase{"itsMountPoint", "/media/usb", "/media/usb"},
                      FstabCase{"mountedDisk", "/data/docs", ""},
                      FstabCase{"deeperUnmountedDisk", "/data/archive disk/2026",
                                "/data/archive disk"},
                      FstabCase{"similarName", "/media/usb2/docs", ""},
                      FstabCase{"rootOnly", "/home/bob/backup", ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
