#include "core/platform/FileSystemTraits.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

// The mount table of a desktop session with GVfs's FUSE folder, a kernel SMB mount and a disk.
constexpr const char* kMountInfo =
    "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "48 21 0:43 / /run/user/1000/gvfs rw,nosuid,nodev,relatime - fuse.gvfsd-fuse gvfsd-fuse "
    "rw,user_id=1000,group_id=1000\n"
    "52 21 0:50 / /mnt/nas rw,relatime - cifs //nas/docs rw,vers=3.1.1\n";

struct TraitsCase {
    const char* name;
    const char* path;
    bool atomicReplace;
    bool caseInsensitive;
    bool windowsNames;
    const char* shown;
};

void PrintTo(const TraitsCase& c, std::ostream* os) {
    *os << c.name;
}

class FileSystemTraitsTest : public ::testing::TestWithParam<TraitsCase> {};

// Told by the mount that holds the destination (which need not exist yet) and, for GVfs, by
// its mount's folder: SMB through GVfs replaces in two steps, ignores case and refuses
// Windows' names; SFTP renames in one step; a disk and a kernel SMB mount are as they were.
TEST_P(FileSystemTraitsTest, TheDestinationsMountTellsWhatItKeeps) {
    const auto& c = GetParam();
    const auto t = FileSystemTraits::fromMountInfo(c.path, kMountInfo);
    EXPECT_EQ(t.atomicReplace, c.atomicReplace);
    EXPECT_EQ(t.caseInsensitive, c.caseInsensitive);
    EXPECT_EQ(t.windowsNames, c.windowsNames);
    EXPECT_EQ(t.shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileSystemTraitsTest,
    ::testing::Values(
        TraitsCase{"gvfsSmb",
                   "/run/user/1000/gvfs/smb-share:port=4455,server=nas,share=docs/backup/new",
                   false, true, true, "//nas:4455/docs"},
        TraitsCase{"gvfsSmbShareRoot", "/run/user/1000/gvfs/smb-share:server=nas,share=docs", false,
                   true, true, "//nas/docs"},
        TraitsCase{"gvfsSftp", "/run/user/1000/gvfs/sftp:host=nas,port=2222,user=bob/home/bob",
                   true, false, false, "sftp://nas:2222"},
        TraitsCase{"gvfsFtp", "/run/user/1000/gvfs/ftp:host=files/pub", false, false, false,
                   "ftp://files"},
        TraitsCase{"kernelSmbMount", "/mnt/nas/backup", true, false, false, ""},
        TraitsCase{"localDisk", "/home/bob/backup", true, false, false, ""},
        TraitsCase{"aFolderNamedLikeGvfs", "/home/bob/gvfs/smb-share:server=nas,share=docs", true,
                   false, false, ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct NameCase {
    const char* name;
    const char* entry;
    bool refused;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedNameTest : public ::testing::TestWithParam<NameCase> {};

// What the server refuses (EINVAL, ENOENT) or silently stores under a short made-up name
// ("trail." becomes "TZHRWN~N", "CON" "CSHOFG~F") fails with its reason before anything is
// written; a disk takes every name.
TEST_P(RefusedNameTest, ANameWindowsDoesNotAllowIsRefusedOnAnSmbShare) {
    const auto& c = GetParam();
    const auto smb = FileSystemTraits::ofGvfsMount("smb-share:server=nas,share=docs");
    const auto refused = smb.refusedName(c.entry);
    EXPECT_EQ(refused.has_value(), c.refused);
    if (refused) {
        EXPECT_EQ(*refused, "name not allowed on //nas/docs");
    }
    EXPECT_FALSE(FileSystemTraits{}.refusedName(c.entry).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedNameTest,
    ::testing::Values(
        NameCase{"colon", "q:x.txt", true}, NameCase{"star", "a*b", true},
        NameCase{"question", "why?.txt", true}, NameCase{"backslash", "a\\b", true},
        NameCase{"pipe", "a|b", true}, NameCase{"angles", "<a>", true},
        NameCase{"quote", "say \"hi\"", true}, NameCase{"controlCharacter", "tab\there", true},
        NameCase{"trailingDot", "notes.", true}, NameCase{"trailingBlank", "notes ", true},
        NameCase{"deviceName", "CON", true}, NameCase{"deviceNameWithExtension", "aux.txt", true},
        NameCase{"serialPort", "com1.log", true},
        NameCase{"ordinaryName", "report 2026.txt", false},
        NameCase{"deviceLikeButLonger", "console.txt", false},
        NameCase{"leadingDot", ".profile", false},
        NameCase{"unicode", "Übersicht – März.txt", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
