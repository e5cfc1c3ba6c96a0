/*
 * Keeps replaced destination files as versions and later removes the old ones. versionName and
 * isVersionName make and recognise the stamped names, and openFolder opens or makes the versions
 * folder without following a link. prune reads the record file into a map of kept times, then
 * walks the versions folder depth first, deleting regular files kept before the cut-off and
 * removing any folders that end up empty. When anything was removed, prune rewrites the record
 * without those versions, putting the new copy in place by a rename.
 */
#include "core/copy/KeptVersions.h"

#include "core/copy/TempFile.h"
#include "core/copy/VersionRecord.h"
#include "core/util/FolderListing.h"
#include "core/util/FolderPath.h"
#include "core/util/StampedName.h"

#include <atomic>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavelin {

// The stamp goes in with a leading space, so "report.txt" becomes "report 2026-12-11 101500.txt",
// and with counter 2 it becomes "report 2026-12-11 101500 (2).txt".
std::string KeptVersions::versionName(std::string_view name, std::time_t modified, int counter) {
    return StampedName::insert(name, " " + StampedName::localStamp(modified), counter);
}

// Matches a stem, a space, a date, a space, six digits, an optional " (n)" and an optional last
// extension; the static regex is built only once.
bool KeptVersions::isVersionName(std::string_view name) {
    static const std::regex form(R"(^.* \d{4}-\d{2}-\d{2} \d{6}( \(\d+\))?(\.[^.]*)?$)");
    return std::regex_match(name.begin(), name.end(), form);
}

// If fstatfs fails, or the file system is not in the list, the answer is false, so prune never
// trusts a change time it cannot vouch for.
bool KeptVersions::changeTimeIsKeptTime(int dirFd) {
    struct statfs fs {};
    if (::fstatfs(dirFd, &fs) != 0) {
        return false;
    }
    // f_type is masked to 32 bits because its width differs between platforms, so the constants
    // compare the same on all of them.
    switch (static_cast<unsigned long>(fs.f_type) & 0xffffffffUL) {
    case 0xEF53UL:     // ext2/3/4
    case 0x58465342UL: // XFS
    case 0x9123683EUL: // Btrfs
    case 0x01021994UL: // tmpfs
    case 0xF2F52010UL: // F2FS
    case 0x2FC12FC1UL: // ZFS
        return true;
    default:
        return false;
    }
}

// Only a missing folder is created; any other open failure falls through to the error path.
std::expected<UniqueFd, int> KeptVersions::openFolder(int parentFd, const char* name, mode_t mode) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(::openat(parentFd, name, kFlags));
    bool created = false;
    if (!fd && errno == ENOENT) {
        // Owner-only at first, then the bits of the folder it mirrors: never more open than
        // that, not even for a moment.
        created = ::mkdirat(parentFd, name, 0700) == 0;
        // EEXIST means another process made the folder between the open and the mkdir, so it is
        // opened anyway.
        if (created || errno == EEXIST) {
            fd.reset(::openat(parentFd, name, kFlags));
        }
    }
    if (!fd) {
        // errno is saved before fstatat can overwrite it.
        const int err = errno;
        struct stat st {};
        if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            return std::unexpected(kFolderIsLink);
        }
        return std::unexpected(err);
    }
    // One made more open by an older build is narrowed.
    struct stat st {};
    // A folder this call created (at 0700) gets `mode`. An existing folder is narrowed only when
    // it has bits beyond `mode`; for example, mode 0750 and existing 0777 give 0027, so it is set
    // to 0750. If fstat fails, the folder is left as it is.
    if (created || (::fstat(fd.get(), &st) == 0 && (st.st_mode & 0777 & ~mode) != 0)) {
        ::fchmod(fd.get(), mode & 07777);
    }
    return fd;
}

namespace {

bool isDotOrDotDot(const char* n) {
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

struct Pruning {
    std::unordered_map<std::string, std::int64_t> keptAt; // from the record
    std::unordered_set<std::string> removed;
    bool changeTimeIsKept = false;
    std::int64_t keptBefore = 0;
};

// Removes old versions below the open folder `dirFd`; empty folders left behind go too.
int pruneFolder(int dirFd, const std::string& relative, Pruning& p) {
    int removed = 0;
    // The listing is given a duplicate descriptor, which leaves dirFd free for the fstatat, openat
    // and unlinkat calls below.
    FolderListing listing(UniqueFd(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0)));
    if (!listing.valid()) {
        return 0;
    }
    while (const dirent* e = listing.next()) {
        const char* n = e->d_name;
        // The record file lies only at the top of the versions folder, so it is skipped only
        // there.
        if (isDotOrDotDot(n) || (relative.empty() && KeptVersions::kRecord == n)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        const std::string path = relative.empty() ? std::string(n) : FolderPath::join(relative, n);
        // A sub-folder is pruned first and then its removal is tried. Links to folders are neither
        // entered nor removed, because of O_NOFOLLOW and the lstat-style check.
        if (S_ISDIR(st.st_mode)) {
            UniqueFd sub(::openat(dirFd, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub) {
                removed += pruneFolder(sub.get(), path, p);
                ::unlinkat(dirFd, n, AT_REMOVEDIR); // only when now empty
            }
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            continue;
        }
        // The record's kept time comes first. A change time counts only on file systems where it
        // marks when the version was kept, and only for names in version form.
        std::int64_t keptAt = 0;
        if (const auto it = p.keptAt.find(path); it != p.keptAt.end()) {
            keptAt = it->second;
        } else if (p.changeTimeIsKept && KeptVersions::isVersionName(n)) {
            keptAt = st.st_ctim.tv_sec; // kept by a build that wrote no record
        } else {
            continue; // when it was kept is not known: it stays
        }
        // If the unlink fails, the path is left out of `removed`, so its line stays in the record.
        if (keptAt < p.keptBefore && ::unlinkat(dirFd, n, 0) == 0) {
            p.removed.insert(path);
            ++removed;
        }
    }
    return removed;
}

// Reads to end of file and retries on EINTR; a read error returns whatever was read so far.
std::string readAll(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// The record without the lines of removed versions, put in place in one step.
void rewriteRecord(int versionsFd, const std::vector<std::string_view>& lines, const Pruning& p) {
    std::string kept;
    // Lines that do not parse, such as a line cut short, are kept as they are. Only the lines of
    // versions actually removed are dropped.
    for (const auto line : lines) {
        const auto r = VersionRecord::parse(line);
        if (r && p.removed.contains(r->version)) {
            continue;
        }
        kept.append(line);
        kept += '\n';
    }
    std::atomic<std::uint32_t> counter{0};
    auto temp = TempFile::create(versionsFd, ::getpid(), counter);
    if (!temp) {
        return;
    }
    struct stat old {};
    ::fstatat(versionsFd, std::string(KeptVersions::kRecord).c_str(), &old, AT_SYMLINK_NOFOLLOW);
    std::size_t done = 0;
    while (done < kept.size()) {
        const ssize_t n = ::write(temp->fd(), kept.data() + done, kept.size() - done);
        if (n <= 0) {
            return; // the temporary goes; the old record stays
        }
        done += static_cast<std::size_t>(n);
    }
    // Both times are set to now. The fsync puts the new contents on disk before the rename can
    // replace the old record.
    const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    if (::fsync(temp->fd()) != 0 || temp->finish(old.st_mode & 0666, now) != 0) {
        return;
    }
    // The rename replaces the record in one step. placed() runs only after it succeeds; on every
    // earlier return the temporary goes and the old record stays.
    if (::renameat(versionsFd, temp->name().c_str(), versionsFd,
                   std::string(KeptVersions::kRecord).c_str()) == 0) {
        temp->placed();
    }
}

} // namespace

int KeptVersions::prune(int baseFd, int days, std::int64_t now) {
    // A zero or negative number of days means pruning is off.
    if (days <= 0) {
        return 0;
    }
    UniqueFd versions(::openat(baseFd, std::string(kFolder).c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!versions) {
        return 0;
    }
    Pruning p;
    // The cast keeps days × 86400 from overflowing an int. For example, days 30 gives a cut-off of
    // now − 2,592,000 seconds.
    p.keptBefore = now - static_cast<std::int64_t>(days) * 86400;
    p.changeTimeIsKept = changeTimeIsKeptTime(versions.get());
    std::string text;
    // These views point into `text`, which has to outlive them through rewriteRecord.
    std::vector<std::string_view> lines;
    if (UniqueFd record(::openat(versions.get(), std::string(kRecord).c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        record) {
        text = readAll(record.get());
        for (std::size_t start = 0; start < text.size();) {
            auto end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size(); // a line cut short by a kill: kept as it is
            }
            const std::string_view line(text.data() + start, end - start);
            lines.push_back(line);
            if (const auto r = VersionRecord::parse(line)) {
                p.keptAt[r->version] = r->keptAt;
            }
            // When the text ends in '\n', `start` reaches its size and no empty line is added.
            start = end + 1;
        }
    }
    const int removed = pruneFolder(versions.get(), std::string(), p);
    // Without a record, or with an empty one, there is nothing to rewrite.
    if (removed > 0 && !lines.empty()) {
        rewriteRecord(versions.get(), lines, p);
    }
    return removed;
}

} // namespace tavelin
