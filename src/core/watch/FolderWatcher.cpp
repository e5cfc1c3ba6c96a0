#include "core/watch/FolderWatcher.h"

#include "core/copy/KeptVersions.h"
#include "core/copy/TempName.h"
#include "core/util/FolderListing.h"
#include "core/util/FolderPath.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {

namespace {

// Every create counts: a hard link or a symbolic link put into the source is written nowhere.
constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// The source folder itself may be named through a link; nothing below it is followed.
constexpr std::uint32_t kRootMask = kMask & ~static_cast<std::uint32_t>(IN_DONT_FOLLOW);
// A folder above a missing source: something appearing in it may be the source's way back.
constexpr std::uint32_t kAncestorMask =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool sameFolder(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

FolderWatcher::FolderWatcher(std::string root, bool subfolders, std::string skip, InotifyApi& api)
    : root_(FolderPath::normalized(root)), subfolders_(subfolders), skip_(std::move(skip)),
      api_(api) {}

bool FolderWatcher::start() {
    fd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd_) {
        limitReached_ = true;
        return false;
    }
    if (!rewatch() && !limitReached_) {
        watchAncestor();
    }
    return !limitReached_;
}

bool FolderWatcher::isSkipped(const std::string& folder) const {
    return !skip_.empty() && sameFolder(folder, skip_);
}

std::string FolderWatcher::relativeOf(const std::string& folder) const {
    if (folder.size() <= root_.size()) {
        return {};
    }
    return folder.substr(root_.ends_with('/') ? root_.size() : root_.size() + 1);
}

int FolderWatcher::watchTree(const std::string& folder, std::uint32_t mask,
                             std::unordered_map<int, std::string>& into) {
    if (isSkipped(folder)) {
        return -1;
    }
    ++needed_;
    int wd = -1;
    if (!limitReached_) {
        wd = api_.addWatch(fd_.get(), folder, mask);
        if (wd >= 0) {
            into[wd] = folder;
        } else if (errno == ENOSPC) {
            limitReached_ = true; // go on counting, to tell how many would be needed
        }
    }
    if (!subfolders_) {
        return wd;
    }
    FolderListing listing(folder);
    if (!listing.valid()) {
        return wd;
    }
    const std::string relative = exclusions_.empty() ? std::string() : relativeOf(folder);
    while (const dirent* e = listing.next()) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) {
            continue;
        }
        if (e->d_type == DT_DIR && KeptVersions::kFolder != n &&
            !exclusions_.excludes(relative, n, true)) {
            watchTree(FolderPath::join(folder, n), kMask, into);
        }
    }
    return wd;
}

bool FolderWatcher::rewatch() {
    needed_ = 0;
    limitReached_ = false;
    std::unordered_map<int, std::string> found;
    // A folder already watched keeps its descriptor; one that has gone is dropped.
    rootWatch_ = watchTree(root_, kRootMask, found);
    for (const auto& [wd, path] : byWatch_) {
        if (found.count(wd) == 0) {
            api_.removeWatch(fd_.get(), wd);
        }
    }
    byWatch_ = std::move(found);
    struct stat st {};
    if (rootWatch_ < 0 || ::stat(root_.c_str(), &st) != 0) {
        rootWatch_ = -1;
        return false;
    }
    rootDevice_ = st.st_dev;
    rootInode_ = st.st_ino;
    return true;
}

void FolderWatcher::loseRoot() {
    for (const auto& [wd, path] : byWatch_) {
        api_.removeWatch(fd_.get(), wd);
    }
    byWatch_.clear();
    rootWatch_ = -1;
    watchAncestor();
}

void FolderWatcher::watchAncestor() {
    int wd = -1;
    for (std::string p = FolderPath::parentOf(root_); !p.empty() && wd < 0;
         p = FolderPath::parentOf(p)) {
        wd = api_.addWatch(fd_.get(), p, kAncestorMask);
        if (wd < 0 && errno == ENOSPC) {
            break; // no watch to spare: the look at every read still finds the source
        }
    }
    if (ancestorWatch_ >= 0 && ancestorWatch_ != wd) {
        api_.removeWatch(fd_.get(), ancestorWatch_);
    }
    ancestorWatch_ = wd;
}

bool FolderWatcher::rootMoved() const {
    struct stat st {};
    return ::stat(root_.c_str(), &st) != 0 || st.st_dev != rootDevice_ || st.st_ino != rootInode_;
}

bool FolderWatcher::lookForRoot() {
    struct stat st {};
    if (::stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !rewatch()) {
        return false;
    }
    if (ancestorWatch_ >= 0) {
        api_.removeWatch(fd_.get(), ancestorWatch_);
        ancestorWatch_ = -1;
    }
    return true;
}

bool FolderWatcher::handle(int wd, std::uint32_t mask, const std::string& name) {
    if ((mask & IN_Q_OVERFLOW) != 0) {
        // Folders made while events were lost have no watch yet.
        if (rootWatch_ >= 0 && !rewatch()) {
            loseRoot();
        }
        return true;
    }
    if (wd >= 0 && wd == ancestorWatch_) {
        if ((mask & IN_IGNORED) != 0) {
            ancestorWatch_ = -1; // that folder went too
        }
        watchAncestor(); // one level nearer (a folder on the way was made) or further up
        return lookForRoot();
    }
    const auto it = byWatch_.find(wd);
    if (it == byWatch_.end()) {
        return false;
    }
    if (wd == rootWatch_ &&
        (mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
        // Deleted, renamed away or unmounted: what comes back at its path is watched then.
        loseRoot();
        return lookForRoot();
    }
    if ((mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
        if ((mask & IN_IGNORED) != 0) {
            byWatch_.erase(it);
        }
        return false;
    }
    if (TempName::isTemp(name)) {
        return false; // a copy of this program's own, in a destination inside the source
    }
    if (exclusions_.excludes(relativeOf(it->second), name, (mask & IN_ISDIR) != 0)) {
        return false; // left out of every run: neither watched nor a change
    }
    const std::string path = FolderPath::join(it->second, name);
    if ((mask & IN_ISDIR) != 0) {
        if ((mask & (IN_CREATE | IN_MOVED_TO)) == 0 || isSkipped(path) ||
            KeptVersions::kFolder == name) {
            return false;
        }
        if (subfolders_) {
            watchTree(path, kMask, byWatch_); // a new folder, and whatever was already put in it
        }
        return true;
    }
    return (mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE)) != 0;
}

bool FolderWatcher::readChanges() {
    if (!fd_) {
        return false;
    }
    bool changed = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::string name = e->len > 0 ? std::string(e->name) : std::string();
            changed = handle(e->wd, e->mask, name) || changed;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    // A folder above the source renamed, or a drive mounted over its path, makes no event on
    // the source's own watch; a mount makes none at all.
    if (rootWatch_ >= 0 && rootMoved()) {
        loseRoot();
    }
    if (rootWatch_ < 0 && !limitReached_) {
        changed = lookForRoot() || changed;
    }
    return changed;
}

} // namespace tavelin
