#include "core/copy/TempFile.h"

#include "core/copy/TempName.h"
#include "core/util/FolderListing.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tavelin {

namespace {

// removexattrat(2), not yet named by the C library's headers here.
#ifdef SYS_removexattrat
constexpr long kRemoveXattrAt = SYS_removexattrat;
#else
constexpr long kRemoveXattrAt = 466;
#endif

// The attribute is read through the folder's descriptor, so a renamed or replaced folder
// path can never point the check elsewhere.
std::string procPath(int dirFd, const char* name) {
    return "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
}

} // namespace

TempFile::TempFile(int dirFd, UniqueFd fd, std::string name, mode_t createdMode)
    : dirFd_(dirFd), fd_(std::move(fd)), name_(std::move(name)), createdMode_(createdMode) {}

TempFile::TempFile(TempFile&& other) noexcept
    : dirFd_(other.dirFd_), fd_(std::move(other.fd_)), name_(std::move(other.name_)),
      createdMode_(other.createdMode_), unnamed_(other.unnamed_) {
    other.name_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        discard();
        dirFd_ = other.dirFd_;
        fd_ = std::move(other.fd_);
        name_ = std::move(other.name_);
        createdMode_ = other.createdMode_;
        unnamed_ = other.unnamed_;
        other.name_.clear();
    }
    return *this;
}

TempFile::~TempFile() {
    discard();
}

std::expected<TempFile, int> TempFile::create(int dirFd, pid_t pid,
                                              std::atomic<std::uint32_t>& counter) {
    return create(dirFd, pid, counter, 0600, kUnknownMode);
}

mode_t TempFile::createMode(mode_t mode, mode_t processUmask, mode_t& createdMode) {
    // The final mode at once where that needs no change later; else owner-only, as the mark
    // needs write permission.
    mode &= 07777;
    const bool direct =
        processUmask != kUnknownMode && (mode & S_IWUSR) != 0 && (mode & processUmask) == 0;
    createdMode = direct ? mode : kUnknownMode;
    return direct ? mode : 0600;
}

std::expected<TempFile, int> TempFile::create(int dirFd, pid_t pid,
                                              std::atomic<std::uint32_t>& counter, mode_t mode,
                                              mode_t processUmask) {
    mode_t createdMode = kUnknownMode;
    const mode_t createMode = TempFile::createMode(mode, processUmask, createdMode);
    int err = EEXIST;
    for (int attempt = 0; attempt < 8 && err == EEXIST; ++attempt) {
        std::string name = TempName::make(pid, counter++);
        UniqueFd fd(::openat(dirFd, name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode));
        if (!fd) {
            err = errno;
            continue;
        }
        // Without extended attributes on this file system the name alone marks it.
        ::fsetxattr(fd.get(), kMarkAttribute, name.data(), name.size(), 0);
        return TempFile(dirFd, std::move(fd), std::move(name), createdMode);
    }
    return std::unexpected(err);
}

std::expected<TempFile, int> TempFile::createUnnamed(int dirFd, mode_t mode, mode_t processUmask) {
    mode_t createdMode = kUnknownMode;
    const mode_t createMode = TempFile::createMode(mode, processUmask, createdMode);
    UniqueFd fd(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode));
    if (!fd) {
        return std::unexpected(errno);
    }
    TempFile temp(dirFd, std::move(fd), std::string(), createdMode);
    temp.unnamed_ = true;
    return temp;
}

bool TempFile::refusedUnnamed(int err) {
    // EISDIR: a kernel without O_TMPFILE takes it for a plain open of the folder.
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

int TempFile::finish(mode_t mode, const struct timespec (&times)[2]) {
    mode &= 07777;
    if (!unnamed_ && (mode & S_IWUSR) == 0) {
        // Without owner write the mark could not come off later. (Rare: such a temporary, left
        // by a kill before its rename, stays as a file of its own.)
        ::fremovexattr(fd_.get(), kMarkAttribute);
    }
    if (mode != createdMode_) {
        // Some file systems (FAT) refuse modes; that is not a failure.
        ::fchmod(fd_.get(), mode);
    }
    if (::futimens(fd_.get(), times) != 0) {
        return errno;
    }
    return unnamed_ ? 0 : fd_.close();
}

int TempFile::unmark() {
    if (name_.empty()) {
        return 0;
    }
    // Through the folder's descriptor and without following a link at the name: the kernel's
    // own call for that where it has one (6.13 on), else the folder's path under /proc.
    int result = static_cast<int>(
        ::syscall(kRemoveXattrAt, dirFd_, name_.c_str(), AT_SYMLINK_NOFOLLOW, kMarkAttribute));
    if (result != 0 && errno == ENOSYS) {
        result = ::lremovexattr(procPath(dirFd_, name_.c_str()).c_str(), kMarkAttribute);
    }
    if (result != 0 && errno != ENODATA && errno != ENOTSUP) {
        return errno;
    }
    return 0;
}

void TempFile::discard() {
    fd_.reset();
    if (!name_.empty()) {
        ::unlinkat(dirFd_, name_.c_str(), 0);
        name_.clear();
    }
}

void TempFile::placed() {
    fd_.reset();
    name_.clear();
}

bool TempFile::isTemporary(int dirFd, const char* name) {
    if (!TempName::isTemp(name)) {
        return false;
    }
    char value[TempName::kLength + 1];
    const ssize_t n =
        ::lgetxattr(procPath(dirFd, name).c_str(), kMarkAttribute, value, sizeof value);
    if (n < 0) {
        // No mark where marks can be kept: a user's file that looks like ours.
        return errno == ENOTSUP;
    }
    return std::string_view(value, static_cast<std::size_t>(n)) == name;
}

bool TempFile::marksKept(int dirFd, const char* name) {
    char value[TempName::kLength + 1];
    return ::lgetxattr(procPath(dirFd, name).c_str(), kMarkAttribute, value, sizeof value) >= 0 ||
           errno != ENOTSUP;
}

void TempFile::removeStale(int dirFd, pid_t self, std::int64_t now) {
    // A second handle on the same open folder: no path to look up again.
    FolderListing listing(UniqueFd(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0)));
    if (!listing.valid()) {
        return;
    }
    while (const dirent* entry = listing.next()) {
        if (!TempName::isTemp(entry->d_name)) {
            continue;
        }
        // Left behind by a process that no longer exists: nobody will finish it.
        const pid_t owner = TempName::ownerOf(entry->d_name);
        if (owner == self || ::kill(owner, 0) == 0 || errno != ESRCH ||
            !isTemporary(dirFd, entry->d_name)) {
            continue;
        }
        // Without a mark the name alone tells, and the process may have run on another
        // machine that shares the folder: only one left for a day is taken for stale.
        if (!marksKept(dirFd, entry->d_name)) {
            struct stat st {};
            if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                now - st.st_mtim.tv_sec < kStaleWithoutMark) {
                continue;
            }
        }
        ::unlinkat(dirFd, entry->d_name, 0);
    }
}

} // namespace tavelin
