// The mount watch, in a mount namespace of a child process's own so that its mounts touch
// nothing else on the machine.
#include "core/platform/MountWatch.h"

#include "tests/core/TempTree.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavelin {
namespace {

constexpr int kSkip = 77;

bool readable(const MountWatch& watch, int milliseconds) {
    pollfd p{watch.fd(), POLLIN, 0};
    return ::poll(&p, 1, milliseconds) == 1 && (p.revents & POLLIN) != 0;
}

// The checks, run in the child; returns the first that failed, or "" when all held.
std::string watchMountAndUnmount(const std::string& folder) {
    MountWatch watch;
    if (!watch.valid()) {
        return "the watch could not be set up";
    }
    if (watch.changed(0) || readable(watch, 0)) {
        return "a change before any mount";
    }
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
        return "mount failed";
    }
    // An event loop (the window's) sees the descriptor turn readable.
    if (!readable(watch, 2000)) {
        return "the descriptor did not turn readable on a mount";
    }
    if (!watch.changed(0)) {
        return "the mount was not reported";
    }
    if (watch.changed(0) || readable(watch, 0)) {
        return "the change was reported twice";
    }
    if (::umount(folder.c_str()) != 0) {
        return "umount failed";
    }
    if (!watch.changed(2000)) {
        return "the unmount was not reported";
    }
    return {};
}

TEST(MountWatchTest, ReportsAMountAndAnUnmountOnceEach) {
    test::TempTree tree;
    tree.mkdir("point");
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            const std::string why =
                "no mount namespace of its own: " + std::string(strerror(errno));
            (void)!::write(report[1], why.data(), why.size());
            ::_exit(kSkip);
        }
        const std::string failed = watchMountAndUnmount(tree.path("point"));
        (void)!::write(report[1], failed.data(), failed.size());
        ::_exit(failed.empty() ? 0 : 1);
    }
    ::close(report[1]);
    std::string message;
    char buf[256];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) {
        message.append(buf, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkip) {
        GTEST_SKIP() << message;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << message;
}

} // namespace
} // namespace tavelin
