/*
 * Table-driven tests for `CredentialsFile::read`. Each case writes a login file with the given
 * content, sets its permission bits, reads it back, and then checks either the parsed user, domain
 * and password or the refusal message. A refusal must name the file's path and an expected
 * fragment, and must never contain the password. A separate test reads the same private file
 * through a symlink and expects a refusal. When run as root, it also gives the file to another uid
 * and expects a refusal again.
 */
#include "core/net/CredentialsFile.h"

#include "tests/core/TempTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

// One row of the table; an empty `user` marks a case the reader must refuse.
struct CredentialsCase {
    const char* name;
    const char* content;
    // Applied with chmod after writing, so the case does not depend on the mode TempTree gives new
    // files.
    mode_t mode;
    const char* user; // expected; "" when refused
    const char* domain;
    const char* password;
    // Substring the error message must contain; ignored for accepted cases.
    const char* refusal; // part of the message when refused
};

// Lets gtest name a failing case by its `name` instead of dumping the struct's bytes.
void PrintTo(const CredentialsCase& c, std::ostream* os) {
    *os << c.name;
}

class CredentialsFileTest : public ::testing::TestWithParam<CredentialsCase> {};

TEST_P(CredentialsFileTest, ReadsTheMountCifsFormOnlyFromAPrivateFile) {
    const auto& c = GetParam();
    test::TempTree tree;
    tree.write("login", c.content);
    // Asserted so that a failed chmod cannot let a permission case silently run against the
    // default mode.
    ASSERT_EQ(::chmod(tree.path("login").c_str(), c.mode), 0);
    const auto login = CredentialsFile::read(tree.path("login"));
    if (std::string(c.user).empty()) {
        // The streamed `user` is only evaluated when the assertion fails, that is when a value
        // exists.
        ASSERT_FALSE(login.has_value()) << login->user;
        EXPECT_NE(login.error().message.find(c.refusal), std::string::npos)
            << login.error().message;
        EXPECT_NE(login.error().message.find(tree.path("login")), std::string::npos);
        // Whatever is wrong, the message never carries the password.
        EXPECT_EQ(login.error().message.find("s3cret"), std::string::npos);
        // For the permission refusals, the separate `check` entry point must reject the file too.
        if (std::string(c.refusal) == "chmod 600") {
            EXPECT_FALSE(CredentialsFile::check(tree.path("login")).has_value());
        }
        return;
    }
    // The second row shows that a 0400 file is accepted, `user`/`pass` work as keys, and spaces
    // around a key are dropped. The value keeps everything after the first '=', including a later
    // '=' and its trailing space, with only the CR removed.
    ASSERT_TRUE(login.has_value()) << login.error().message;
    EXPECT_EQ(login->user, c.user);
    EXPECT_EQ(login->domain, c.domain);
    EXPECT_EQ(login->password, c.password);
    // No line in any accepted file sets `remember`, so it must stay false.
    EXPECT_FALSE(login->remember);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CredentialsFileTest,
    ::testing::Values(
        CredentialsCase{"allThree", "username=bob\npassword=s3cret\ndomain=WORK\n", 0600, "bob",
                        "WORK", "s3cret", ""},
        CredentialsCase{"commentsShortKeysAndCrLf",
                        "# for the NAS\r\nuser = bob\r\npass=s3cret = with spaces \r\n", 0400,
                        "bob", "", "s3cret = with spaces ", ""},
        CredentialsCase{"readableByOthers", "username=bob\npassword=s3cret\n", 0644, "", "", "",
                        "chmod 600"},
        CredentialsCase{"writableByGroup", "username=bob\npassword=s3cret\n", 0620, "", "", "",
                        "chmod 600"},
        CredentialsCase{"noUser", "password=s3cret\n", 0600, "", "", "", "username="}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The link check runs before the root check, so it is exercised for every user.
TEST(CredentialsFileOwnerTest, AFileOfAnotherUserOrALinkIsRefused) {
    test::TempTree tree;
    tree.write("login", "username=bob\npassword=s3cret\n");
    ASSERT_EQ(::chmod(tree.path("login").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(tree.path("login").c_str(), tree.path("link").c_str()), 0);
    const auto viaLink = CredentialsFile::read(tree.path("link"));
    ASSERT_FALSE(viaLink.has_value());

    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving the file to another user needs root";
    }
    ASSERT_EQ(::chown(tree.path("login").c_str(), 65534, 65534), 0);
    const auto other = CredentialsFile::read(tree.path("login"));
    ASSERT_FALSE(other.has_value());
    EXPECT_NE(other.error().message.find("belongs to another user"), std::string::npos);
}

} // namespace
} // namespace tavelin
