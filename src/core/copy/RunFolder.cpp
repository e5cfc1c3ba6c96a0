#include "core/copy/RunFolder.h"

#include "core/copy/AsideName.h"
#include "core/copy/DestinationFolder.h"
#include "core/copy/FileOps.h"
#include "core/copy/KeptVersions.h"
#include "core/copy/TempFile.h"
#include "core/util/Error.h"
#include "core/util/FolderListing.h"
#include "core/util/FolderPath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tavelin {

namespace {

// A run killed while it replaced a file left the old one aside (AsideName): it goes back under
// its name while the name is free; where the new file took the name, it is no longer needed.
void restoreAsideCopies(int dirFd, FileOps& ops) {
    FolderListing listing(UniqueFd(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0)));
    if (!listing.valid()) {
        return;
    }
    std::vector<std::string> asides;
    while (const dirent* entry = listing.next()) {
        if (AsideName::originalOf(entry->d_name)) {
            asides.emplace_back(entry->d_name);
        }
    }
    // The listing shared the folder's read position: the next one starts at the beginning.
    ::lseek(dirFd, 0, SEEK_SET);
    for (const auto& aside : asides) {
        const std::string original(*AsideName::originalOf(aside));
        if (ops.moveNoReplace(dirFd, aside.c_str(), dirFd, original.c_str()) == EEXIST) {
            ::unlinkat(dirFd, aside.c_str(), 0);
        }
    }
}

mode_t permissionsOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_mode & 07777 : 0755;
}

} // namespace

RunFolder::RunFolder(const Opening& opening, std::shared_ptr<RunFolder> parent, int sourceFd,
                     std::string sourcePath, std::string destinationPath, std::string relative)
    : opening_(opening), parent_(std::move(parent)),
      name_(relative.empty() ? std::string() : FolderPath::folderName(relative)),
      sourceFd_(::fcntl(sourceFd, F_DUPFD_CLOEXEC, 0)), sourcePath_(std::move(sourcePath)),
      destinationPath_(std::move(destinationPath)), relative_(std::move(relative)),
      sourceMode_(permissionsOf(sourceFd)) {}

bool RunFolder::openDestination(bool create, std::string& reason) {
    std::lock_guard lock(mutex_);
    if (destinationFd_) {
        return true;
    }
    if (!unusable_.empty()) {
        reason = unusable_;
        return false;
    }
    if (looked_ && !create) {
        return false;
    }
    looked_ = true;
    const mode_t mode = sourceMode_ | S_IRWXU; // later runs must still write into it
    bool created = false;
    UniqueFd fd;
    if (parent_ == nullptr) {
        fd = openBase(create, mode, created);
    } else {
        if (!parent_->openDestination(create, reason)) {
            return false;
        }
        fd = openSub(create, mode, created);
    }
    if (!fd) {
        reason = unusable_;
        return false;
    }
    if (created) {
        // The source folder's permission bits, not what the umask left of them.
        ::fchmod(fd.get(), mode);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0) {
        destinationDev_ = st.st_dev;
    }
    granularity_ = opening_.ops.timeGranularity(fd.get());
    if (opening_.removeStale) {
        // Before anything else in it: the old file a killed run left aside goes back.
        if (opening_.asideCopies) {
            restoreAsideCopies(fd.get(), opening_.ops);
        }
        TempFile::removeStale(fd.get(), opening_.pid, opening_.ops.now());
    }
    madeByRun_ = created;
    destinationFd_ = std::move(fd);
    return true;
}

UniqueFd RunFolder::openBase(bool create, mode_t mode, bool& created) {
    // The base is the user's own choice, but a link on its way is followed only under the
    // link rule: another user's link must not lead a run elsewhere.
    auto opened = DestinationFolder::open(destinationPath_, create, mode, opening_.user);
    created = opened.created;
    if (!opened.fd && opened.error != ENOENT) {
        unusable_ = opened.reason;
    }
    return std::move(opened.fd);
}

UniqueFd RunFolder::openSub(bool create, mode_t mode, bool& created) {
    const int parentFd = parent_->destinationFd();
    const char* name = name_.c_str();
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(::openat(parentFd, name, kFlags));
    int err = fd ? 0 : errno;
    if (err == ENOENT && create) {
        created = ::mkdirat(parentFd, name, mode) == 0;
        if (!created && errno != EEXIST) {
            err = errno;
            unusable_ = describeErrno("cannot create folder", destinationPath_, err);
        } else {
            fd.reset(::openat(parentFd, name, kFlags));
            err = fd ? 0 : errno;
        }
    }
    if (!fd && unusable_.empty() && err != ENOENT) {
        struct stat st {};
        const bool present = ::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (present && S_ISLNK(st.st_mode)) {
            unusable_ = describe("cannot copy into", destinationPath_,
                                 "destination folder is a symbolic link");
        } else if (present && !S_ISDIR(st.st_mode)) {
            unusable_ = describe("cannot copy into", destinationPath_, "a file is in the way");
        } else {
            unusable_ = describeErrno("cannot open folder", destinationPath_, err);
        }
    }
    return fd;
}

int RunFolder::openVersions() {
    std::lock_guard lock(mutex_);
    if (versionsFd_ || versionsError_ != 0) {
        return versionsError_;
    }
    // Each versions folder gets the permission bits of the destination folder it mirrors.
    struct stat mirrored {};
    if (::fstat(destinationFd_.get(), &mirrored) != 0) {
        return versionsError_ = errno;
    }
    int parentFd = destinationFd_.get();
    std::string name(KeptVersions::kFolder);
    if (parent_ != nullptr) {
        if (const int err = parent_->openVersions(); err != 0) {
            return versionsError_ = err;
        }
        parentFd = parent_->versionsFd();
        name = name_;
    }
    auto fd = KeptVersions::openFolder(parentFd, name.c_str(), mirrored.st_mode & 07777);
    if (!fd) {
        return versionsError_ = fd.error();
    }
    versionsFd_ = std::move(*fd);
    return 0;
}

} // namespace tavelin
