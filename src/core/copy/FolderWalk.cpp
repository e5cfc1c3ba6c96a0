/*
 * Walks a source tree depth first and reports each folder, file and failure to a
 * FolderWalkVisitor. In each folder it reads the listing once and drops dot entries, temporaries,
 * names the wildcard rejects, the skipped folder and excluded entries. Files go to the visitor
 * while listing, and subfolders are collected. After folderListed it opens each subfolder through
 * the parent's descriptor and recurses. enterFolder and leaveFolder bracket every folder, and a
 * stop request ends both the listing and the descent.
 */
#include "core/copy/FolderWalk.h"

#include "core/copy/ExclusionRules.h"
#include "core/copy/FolderWalkVisitor.h"
#include "core/copy/KeptVersions.h"
#include "core/copy/TempFile.h"
#include "core/util/FolderPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavelin {

namespace {
bool isDotOrDotDot(const char* n) {
    // n[2] is read only after n[1] is '.', so a one-character name is never read past its end.
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

// A name that lands on the destination's versions folder where names fold case (FAT, exFAT,
// NTFS, SMB); taken as such everywhere, so a copy never depends on where it goes.
bool foldsToVersionsFolder(const char* n) {
    // Each byte of the name, with A–Z lowered, must equal kFolder's byte at the same place, and
    // both must end together.
    const std::string_view folder = KeptVersions::kFolder;
    std::size_t i = 0;
    for (; n[i] != '\0' && i < folder.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(n[i]);
        if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != static_cast<unsigned char>(folder[i])) {
            return false;
        }
    }
    return n[i] == '\0' && i == folder.size();
}
} // namespace

FolderWalk::FolderWalk(const WildcardPattern& pattern, bool subfolders)
    : pattern_(pattern), subfolders_(subfolders) {}

void FolderWalk::skipFolder(const std::string& path) {
    skipPath_ = path;
    // Forces the next isSkipped() to look up the folder again.
    skipKnown_ = false;
}

bool FolderWalk::isSkipped(int dirFd, const char* name) {
    if (skipPath_.empty()) {
        return false;
    }
    // Looked up once and then known by device and inode, whatever name leads to it; while the path
    // is missing or not a folder, nothing is skipped and the lookup is tried again next time.
    if (!skipKnown_) {
        struct stat st {};
        if (::stat(skipPath_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return false;
        }
        skipKnown_ = true;
        skipDev_ = st.st_dev;
        skipIno_ = st.st_ino;
    }
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == skipDev_ &&
           st.st_ino == skipIno_;
}

bool FolderWalk::isExcluded(int dirFd, const std::string& relative, const char* name,
                            unsigned char type) {
    if (exclusions_ == nullptr || !exclusions_->excludes(relative, name, type == DT_DIR)) {
        return false;
    }
    // Counted as what the run would have taken it for; a link to no file is not one.
    struct stat st {};
    if (type == DT_DIR) {
        ++excludedFolders_;
    } else if (type == DT_REG || (::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode))) {
        ++excludedFiles_;
    }
    return true;
}

Result<void> FolderWalk::walk(const std::string& root, FolderWalkVisitor& visitor) {
    // The counters and the stop flag start over on every walk.
    stopped_ = false;
    excludedFiles_ = 0;
    excludedFolders_ = 0;
    FolderListing listing(root);
    if (!listing.valid()) {
        return fail(describeErrno("cannot open source folder", root, listing.error()));
    }
    walkFolder(listing, FolderPath::normalized(root), std::string(), visitor);
    return {};
}

void FolderWalk::walkFolder(FolderListing& listing, const std::string& path,
                            const std::string& relative, FolderWalkVisitor& visitor) {
    const int fd = listing.fd();
    visitor.enterFolder(fd, path, relative);
    // leaveFolder runs on every way out, including the early return on a stop.
    struct Leave {
        FolderWalkVisitor& v;
        ~Leave() { v.leaveFolder(); }
    } leave{visitor};
    std::vector<std::string> subs;

    for (;;) {
        // next() returns null both at the end and on error; only errno tells them apart.
        errno = 0;
        const dirent* entry = listing.next();
        if (entry == nullptr) {
            if (errno != 0) {
                visitor.failure(path, describeErrno("cannot list folder", path, errno));
            }
            break;
        }
        const char* name = entry->d_name;
        if (isDotOrDotDot(name) || TempFile::isTemporary(fd, name)) {
            continue;
        }
        unsigned char type = entry->d_type;
        struct stat st {};
        // Some file systems give no type; lstat decides. ENOENT means the entry vanished after
        // listing and is skipped without a failure. FIFOs and sockets keep DT_UNKNOWN and are
        // never copied.
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) { // else gone since it was listed
                    const std::string entryPath = FolderPath::join(path, name);
                    visitor.failure(entryPath, describeErrno("cannot read", entryPath, errno));
                }
                continue;
            }
            type = S_ISDIR(st.st_mode)   ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                   : S_ISREG(st.st_mode) ? DT_REG
                                         : DT_UNKNOWN;
        }
        // Folders are not matched against the wildcard; they are taken when subfolders are wanted
        // and they are not the skipped one.
        const bool copied = type == DT_DIR
                                ? subfolders_ && !isSkipped(fd, name)
                                : (type == DT_REG || type == DT_LNK) && pattern_.matches(name);
        // Exclusion comes first, so an excluded entry whose name clashes reports no failure.
        if (copied && isExcluded(fd, relative, name, type)) {
            continue;
        }
        // Only entries at the root would land beside the versions folder.
        if (copied && relative.empty() && foldsToVersionsFolder(name)) {
            // It would land in the destination's versions folder, among the kept versions.
            const std::string entryPath = FolderPath::join(path, name);
            visitor.failure(entryPath, describe("cannot copy", entryPath,
                                                "name clashes with the versions folder"));
            continue;
        }
        if (!copied) {
            continue;
        }
        // Subfolders wait until every file of this folder has gone to the visitor.
        if (type == DT_DIR) {
            subs.emplace_back(name);
            continue;
        }
        // A link to a file is that file; links to folders and to nothing are left out.
        if (type == DT_LNK && (::fstatat(fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))) {
            continue;
        }
        visitor.file(name, type == DT_LNK);
        if (visitor.stopRequested()) {
            stopped_ = true;
            break;
        }
    }
    // subfoldersListed runs only when there are subfolders, while folderListed runs even after a
    // stop.
    if (!subs.empty()) {
        visitor.subfoldersListed(subs);
    }
    visitor.folderListed();

    for (const auto& sub : subs) {
        // stopped_ may have been set by the recursion into an earlier subfolder.
        if (stopped_ || visitor.stopRequested()) {
            stopped_ = true;
            return;
        }
        visitor.subfolder();
        const std::string subPath = FolderPath::join(path, sub);
        // O_NOFOLLOW makes the open fail when the name has turned into a link since it was listed;
        // that is reported as a failure.
        FolderListing subListing(
            UniqueFd(::openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
        if (!subListing.valid()) {
            visitor.failure(subPath,
                            describeErrno("cannot open folder", subPath, subListing.error()));
            continue;
        }
        // The relative path grows one level per call: "a", then "a/b".
        walkFolder(subListing, subPath, relative.empty() ? sub : FolderPath::join(relative, sub),
                   visitor);
    }
}

} // namespace tavelin
