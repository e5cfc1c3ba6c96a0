/*
 * Walks a destination path one component at a time with openat, starting from the root or the
 * working folder, and refuses to follow links on the way. A link is followed only when LinkRule
 * allows its owners. Missing levels are made when asked. The result holds either the opened final
 * folder or an errno with a message.
 */
#include "core/copy/DestinationFolder.h"

#include "core/copy/LinkRule.h"
#include "core/util/Error.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace tavelin {

DestinationFolder::Opened DestinationFolder::open(const std::string& path, bool create, mode_t mode,
                                                  uid_t user) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    Opened result;
    std::vector<std::string_view> names;
    // Empty and "." names are dropped, so "a//b/./c" gives a, b, c. The loop runs up to size() so
    // that a final name with no slash after it is taken.
    for (std::size_t start = 0; start <= path.size();) {
        auto end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string_view name(path.data() + start, end - start);
        if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    UniqueFd fd(::open(path.starts_with('/') ? "/" : ".", kFlags));
    // walked is the path opened so far, used in messages: "/a/b" for an absolute path, or "./a"
    // for a relative one.
    std::string walked = path.starts_with('/') ? "" : ".";
    if (!fd) {
        result.error = errno;
        result.reason = describeErrno("cannot open folder", path, result.error);
        return result;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name(names[i]);
        const bool last = i + 1 == names.size();
        walked += "/" + name;
        UniqueFd next(::openat(fd.get(), name.c_str(), kFlags | O_NOFOLLOW));
        int err = next ? 0 : errno;
        // Opening a link with O_NOFOLLOW fails with ELOOP or ENOTDIR. fstatat then tells a link
        // apart from a plain non-folder, which keeps its error.
        if (err == ENOTDIR || err == ELOOP) {
            struct stat link {};
            struct stat target {};
            if (::fstatat(fd.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(link.st_mode)) {
                if (::fstatat(fd.get(), name.c_str(), &target, 0) != 0) {
                    err = errno;
                } else if (!LinkRule::mayFollow(link.st_uid, target.st_uid, user)) {
                    result.error = EPERM;
                    result.reason = describe("cannot copy to", walked,
                                             "destination is a link owned by another user");
                    return result;
                } else {
                    next.reset(::openat(fd.get(), name.c_str(), kFlags));
                    err = next ? 0 : errno;
                }
            }
        }
        if (err == ENOENT && create) {
            // Intermediate levels are made with 0777 and only the last with mode. On EEXIST the
            // entry is opened again without following links.
            const bool made = ::mkdirat(fd.get(), name.c_str(), last ? mode : 0777) == 0;
            if (made || errno == EEXIST) {
                result.created = made && last;
                next.reset(::openat(fd.get(), name.c_str(), kFlags | O_NOFOLLOW));
                err = next ? 0 : errno;
            } else {
                result.error = errno;
                result.reason = describeErrno("cannot create folder", walked, result.error);
                return result;
            }
        }
        if (err != 0) {
            result.error = err;
            // ENOENT carries no reason, marking a folder that is absent and not to be made.
            if (err != ENOENT) {
                result.reason = describeErrno("cannot open folder", path, err);
            }
            return result;
        }
        fd = std::move(next);
    }
    result.fd = std::move(fd);
    return result;
}

} // namespace tavelin
