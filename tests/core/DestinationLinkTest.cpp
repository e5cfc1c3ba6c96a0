/*
 * Runs as root a one-shot copy whose destination is a symlink placed in a folder owned by kUser.
 * The link is made either by that user (through setpriv) or by root, and points either at the
 * user's own folder or at a root-only folder. Per the table, root's own link and a user's link to
 * the user's own folder are followed. A user's link to the root-only folder is refused with a
 * message, and the root-only file stays untouched.
 */
#include "core/copy/CopyEngine.h"
#include "core/copy/FileOps.h"
#include "tests/core/CopyOnce.h"
#include "tests/core/LoopMount.h"
#include "tests/core/TempTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

// The source file is 60 seconds newer than the root-only copy, so a followed link would overwrite
// it; unchanged content therefore shows a refusal rather than an up-to-date skip.
constexpr std::int64_t kOld = 1'700'000'000;
// Owner of `home` and the uid setpriv acts as.
constexpr uid_t kUser = 65534;

// Root runs a task whose destination lies in a user's folder; the user has put a link there.
struct LinkCase {
    const char* name;
    bool linkByUser;    // made by the user (else by root)
    bool toUsersFolder; // points at a folder of the user's (else at a root-only one)
    // Whether the copy is expected to go through the link.
    bool followed;
};

class DestinationLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(DestinationLinkTest, ALinkInTheDestinationPathIsFollowedOnlyUnderTheLinkRule) {
    const auto& c = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    if (!test::shell("command -v setpriv")) {
        GTEST_SKIP() << "setpriv is not installed (util-linux)";
    }
    // The root must be traversable (0755) so the user can reach `home` when creating the link.
    TempTree tree;
    ::chmod(tree.root().c_str(), 0755);
    tree.write("src/a.txt", "from the task", kOld + 60);
    tree.write("secret/a.txt", "root's", kOld);
    ::chmod(tree.path("secret").c_str(), 0700);
    tree.mkdir("home/mine");
    // Owning `home` lets the user create the link inside it.
    ASSERT_EQ(::chown(tree.path("home").c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chown(tree.path("home/mine").c_str(), kUser, kUser), 0);
    const std::string target = tree.path(c.toUsersFolder ? "home/mine" : "secret");
    const std::string link = tree.path("home/backup");
    const std::string asUser =
        c.linkByUser ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // The link is made by a shell command, so it is owned by whoever ran `ln`: the user under
    // setpriv, otherwise root.
    ASSERT_TRUE(test::shell(asUser + "ln -s '" + target + "' '" + link + "'"));

    FileOps ops;
    const auto r = test::copyOnce({tree.path("src"), link, "*", false, false, false, 0}, ops);
    if (c.followed) {
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->succeeded());
        EXPECT_EQ(tree.read(c.toUsersFolder ? "home/mine/a.txt" : "secret/a.txt"), "from the task");
    } else {
        // A refusal may end the whole run with an error or show as a failure inside a result, so
        // both forms are read.
        ASSERT_FALSE(r.has_value() && r->succeeded());
        const std::string message = r.has_value() ? r->failures.at(0).reason : r.error().message;
        EXPECT_NE(message.find("destination is a link owned by another user"), std::string::npos)
            << message;
        EXPECT_EQ(tree.read("secret/a.txt"), "root's");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DestinationLinkTest,
    ::testing::Values(LinkCase{"theUsersLinkToARootFolder", true, false, false},
                      LinkCase{"rootsOwnLink", false, false, true},
                      LinkCase{"theUsersLinkToTheirOwnFolder", true, true, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
