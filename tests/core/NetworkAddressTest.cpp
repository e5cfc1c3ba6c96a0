#include "core/net/NetworkAddress.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

struct AddressCase {
    const char* name;
    const char* typed;
    const char* uri; // "" when the text is not a network address
    const char* shown;
    const char* identity; // with the login user "bob"
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class NetworkAddressTest : public ::testing::TestWithParam<AddressCase> {};

// The URI is what GIO mounts, the shown form what messages name, the identity what a task
// remembers: a slip in any of them mounts the wrong place or names the wrong share.
TEST_P(NetworkAddressTest, TypedTextBecomesTheAddressGioMounts) {
    const auto& c = GetParam();
    const auto a = NetworkAddress::parse(c.typed);
    if (std::string(c.uri).empty()) {
        EXPECT_FALSE(a.has_value()) << a->uri();
        return;
    }
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->uri(), c.uri);
    // What is mounted is the share (or the host), never a folder below it.
    const std::string below = a->rest.empty() ? "" : (a->share.empty() ? "" : "/") + a->rest;
    EXPECT_EQ(a->mountUri() + below, a->uri());
    EXPECT_EQ(a->shown(), c.shown);
    EXPECT_EQ(a->identity("bob"), c.identity);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetworkAddressTest,
    ::testing::Values(
        AddressCase{"uncPath", "//nas/docs/reports/2026", "smb://nas/docs/reports/2026",
                    "//nas/docs", "smb://bob@nas/docs"},
        AddressCase{"backslashes", "\\\\NAS\\Docs\\reports\\", "smb://NAS/Docs/reports",
                    "//NAS/Docs", "smb://bob@nas/docs"},
        AddressCase{"shareRoot", "//nas/docs", "smb://nas/docs", "//nas/docs",
                    "smb://bob@nas/docs"},
        AddressCase{"smbUriWithUserAndPort", "smb://alice@127.0.0.1:4455/secure/a/../b",
                    "smb://alice@127.0.0.1:4455/secure/b", "//127.0.0.1:4455/secure",
                    "smb://bob@127.0.0.1:4455/secure"},
        AddressCase{"sftpUri", "sftp://root@host:2222/srv/backup/",
                    "sftp://root@host:2222/srv/backup", "sftp://host:2222", "sftp://bob@host:2222"},
        AddressCase{"sftpHome", "SFTP://host", "sftp://host/", "sftp://host", "sftp://bob@host"},
        AddressCase{"davs", "davs://cloud.example/remote.php/dav",
                    "davs://cloud.example/remote.php/dav", "davs://cloud.example",
                    "davs://bob@cloud.example"},
        AddressCase{"smbUriWithoutShare", "smb://nas/", "", "", ""},
        AddressCase{"climbsOutOfTheShare", "//nas/docs/../private", "", "", ""},
        AddressCase{"uncWithoutShare", "\\\\nas", "", "", ""},
        AddressCase{"passwordInUri", "smb://bob:secret@nas/docs", "", "", ""},
        AddressCase{"portOutOfRange", "sftp://host:70000/x", "", "", ""},
        AddressCase{"unknownScheme", "http://host/x", "", "", ""},
        AddressCase{"noHost", "sftp:///srv", "", "", ""},
        AddressCase{"localPath", "/srv/backup", "", "", ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
