/*
 * A folder-walk visitor that checks each source file against its destination copy and can repair
 * copies that differ. enterFolder pushes one Level per source folder, holding the source folder's
 * descriptor and the matching destination folder, which is opened from its parent's descriptor;
 * leaveFolder pops it, so levels_.back() is always the folder being listed. file() sends each name
 * through check, which compares bytes only when the copy rule calls the copy up to date. When
 * repair is on, a differing copy goes to repairCopy, which may also call openVersions and record.
 * finish must run after the walk, because it flushes the base folder once for all repairs.
 */
#include "core/restore/VerifyWalk.h"

#include "core/copy/CopyDecision.h"
#include "core/copy/DestinationFolder.h"
#include "core/copy/FileOps.h"
#include "core/copy/KeptVersions.h"
#include "core/copy/LinkRule.h"
#include "core/copy/RunObserver.h"
#include "core/copy/TempFile.h"
#include "core/copy/VersionRecord.h"
#include "core/restore/ContentCompare.h"
#include "core/util/Error.h"
#include "core/util/FolderPath.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace tavelin {

namespace {

// Read-only folder opens that fail on a symbolic link, so a destination or versions folder is
// never entered through one.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Exact second and nanosecond equality, used both to detect a source changed during a repair and
// to confirm a name still holds the copy that was judged.
bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

// counter_ starts at a random value and is handed to TempFile::create, together with the process
// id, for each repair's temporary.
VerifyWalk::VerifyWalk(FileOps& ops, std::string base, RunObserver* observer, bool repair,
                       bool keepVersions, VerifyResult& result)
    : ops_(ops), base_(std::move(base)), observer_(observer), repair_(repair),
      keepVersions_(keepVersions), result_(result), counter_(std::random_device{}()) {}

// An empty `relative` marks the walk's top folder, whose destination is base_ itself; every deeper
// level joins base_ and `relative`.
void VerifyWalk::enterFolder(int fd, const std::string& path, const std::string& relative) {
    Level level;
    level.sourceFd = fd;
    level.sourcePath = path;
    level.relative = relative;
    level.destinationPath = relative.empty() ? base_ : FolderPath::join(base_, relative);
    // Only the top level goes through DestinationFolder::open. Each deeper level opens by name
    // from its parent's descriptor, so once one level has no destination folder, every level below
    // it has none, and all of their files count as notCompared.
    if (relative.empty()) {
        auto opened = DestinationFolder::open(base_, false, 0755, ::geteuid());
        level.destinationFd = std::move(opened.fd);
    } else if (!levels_.empty() && levels_.back().destinationFd) {
        // Never through a link below the base, as the copy run never writes through one.
        level.destinationFd.reset(::openat(levels_.back().destinationFd.get(),
                                           FolderPath::folderName(relative).c_str(), kFolderFlags));
    }
    // Without a destination folder, granularity keeps its default of one second (1'000'000'000
    // ns); otherwise it comes from the destination's file system and is passed to
    // CopyDecision::needsCopy.
    if (level.destinationFd) {
        level.granularity = ops_.timeGranularity(level.destinationFd.get());
    }
    // The level is pushed even without a destination folder, so that each leaveFolder pop matches
    // an enterFolder.
    levels_.push_back(std::move(level));
}

void VerifyWalk::failure(const std::string& path, const std::string& reason) {
    result_.failures.push_back({path, reason});
}

// Stopping is sticky: after the observer asks once, result_.stopped stays true and the observer is
// not asked again.
bool VerifyWalk::stopRequested() {
    if (!result_.stopped && observer_ != nullptr && observer_->stopRequested()) {
        result_.stopped = true;
    }
    return result_.stopped;
}

// The progress report reuses the copy-run fields: repaired copies appear as filesCopied and bytes
// read as bytesCopied.
void VerifyWalk::file(const char* name, bool link) {
    ++result_.files;
    check(levels_.back(), name, link);
    if (observer_ != nullptr) {
        progress_.filesLooked = result_.files;
        progress_.filesCopied = result_.repaired;
        progress_.bytesCopied = result_.bytesRead;
        observer_->fileDone(progress_);
    }
}

// baseFd_ is taken at the first repair because levels_ may be empty by the time finish runs.
void VerifyWalk::finish() {
    if (result_.repaired > 0 && baseFd_) {
        if (const int err = ops_.flush(baseFd_.get()); err != 0) {
            result_.failures.push_back({base_, describeErrno("cannot flush", base_, err)});
        }
    }
}

// Each early return counts notCompared: the source is not a regular file once links are followed,
// a link the copy run would not follow, no destination folder, a destination that is not a regular
// file, or a pair the copy rule would copy again. For example, a source of 10 bytes and a copy of
// 9 bytes with the same time is not compared.
void VerifyWalk::check(Level& level, const char* name, bool link) {
    const std::string sourcePath = FolderPath::join(level.sourcePath, name);
    const std::string destPath = FolderPath::join(level.destinationPath, name);
    struct stat src {};
    if (::fstatat(level.sourceFd, name, &src, 0) != 0 || !S_ISREG(src.st_mode)) {
        ++result_.notCompared;
        return;
    }
    // A name reached through a symbolic link is compared only if LinkRule::mayFollow allows it for
    // the link's owner, the target's owner and the effective user.
    if (link) {
        struct stat l {};
        if (::fstatat(level.sourceFd, name, &l, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(l.st_mode) &&
            !LinkRule::mayFollow(l.st_uid, src.st_uid, ::geteuid())) {
            ++result_.notCompared; // the copy run never copies it either
            return;
        }
    }
    struct stat dst {};
    if (!level.destinationFd ||
        ::fstatat(level.destinationFd.get(), name, &dst, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(dst.st_mode) ||
        CopyDecision::needsCopy({src.st_mtim, src.st_size}, {dst.st_mtim, dst.st_size},
                                level.granularity)) {
        ++result_.notCompared;
        return;
    }
    // O_NONBLOCK keeps the open from waiting if the name has become a FIFO since the stat.
    UniqueFd in(::openat(level.sourceFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in) {
        result_.failures.push_back({sourcePath, describeErrno("cannot read", sourcePath, errno)});
        return;
    }
    // O_NOFOLLOW makes the open fail if a link has replaced the copy since the stat, instead of
    // reading its target.
    UniqueFd out(::openat(level.destinationFd.get(), name,
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!out) {
        result_.failures.push_back({destPath, describeErrno("cannot read", destPath, errno)});
        return;
    }
    // The callback's count is cumulative for this pair, so the total is rebuilt from `before`.
    // With before = 1000 and n = 4096, bytesRead becomes 5096. Returning true stops the
    // comparison.
    const std::int64_t before = result_.bytesRead;
    const auto compared = ContentCompare::compare(in.get(), out.get(), [&](std::int64_t n) {
        result_.bytesRead = before + n;
        if (observer_ != nullptr) {
            observer_->bytesWritten(result_.bytesRead);
        }
        return stopRequested();
    });
    // A Stopped comparison adds to no counter, so `files` can exceed compared plus notCompared
    // plus the failures.
    switch (compared.outcome) {
    case ContentCompare::Outcome::Equal:
        ++result_.compared;
        ++result_.equal;
        break;
    case ContentCompare::Outcome::Differ:
        ++result_.compared;
        result_.differences.push_back({destPath, "differs from its source"});
        // `in` has already been read to its end, and `dst` is the stat on which the copy was
        // judged up to date.
        if (repair_) {
            repairCopy(level, name, in.get(), dst, destPath);
        }
        break;
    case ContentCompare::Outcome::FirstUnreadable:
        result_.failures.push_back(
            {sourcePath, describeErrno("cannot read", sourcePath, compared.error)});
        break;
    case ContentCompare::Outcome::SecondUnreadable:
        result_.failures.push_back(
            {destPath, describeErrno("cannot read", destPath, compared.error)});
        break;
    case ContentCompare::Outcome::Stopped:
        break;
    }
}

// The folder is opened recursively toward the base and cached in versionsFd. For relative "a/b" at
// index 2, it opens kFolder in the base, then "a" in that, then "b", each made with the permission
// bits of the destination folder it mirrors.
int VerifyWalk::openVersions(std::size_t index) {
    Level& level = levels_[index];
    if (level.versionsFd) {
        return 0;
    }
    struct stat mirrored {};
    if (::fstat(level.destinationFd.get(), &mirrored) != 0) {
        return errno;
    }
    int parentFd = level.destinationFd.get();
    std::string name(KeptVersions::kFolder);
    if (index > 0) {
        if (const int err = openVersions(index - 1); err != 0) {
            return err;
        }
        parentFd = levels_[index - 1].versionsFd.get();
        name = FolderPath::folderName(level.relative);
    }
    auto fd = KeptVersions::openFolder(parentFd, name.c_str(), mirrored.st_mode & 07777);
    if (!fd) {
        return fd.error();
    }
    level.versionsFd = std::move(*fd);
    return 0;
}

// The repair follows a fixed order: copy the source into a temporary, check the source did not
// change, set its mode and times, flush, keep the old copy, then swap the names.
void VerifyWalk::repairCopy(Level& level, const char* name, int in, const struct stat& judged,
                            const std::string& destPath) {
    const auto failWith = [&](std::string reason) {
        result_.failures.push_back({destPath, std::move(reason)});
    };
    const int dir = level.destinationFd.get();
    struct stat src {};
    // The rewind is needed because the comparison left `in` at its end; the fresh fstat supplies
    // the size to copy and the values to check afterward.
    if (::lseek(in, 0, SEEK_SET) != 0 || ::fstat(in, &src) != 0) {
        failWith(describeErrno("cannot repair", destPath, errno));
        return;
    }
    auto temp = TempFile::create(dir, ::getpid(), counter_);
    if (!temp) {
        failWith(describeErrno("cannot repair", destPath, temp.error()));
        return;
    }
    // A copy cancelled by a stop request (ECANCELED) returns without adding a failure.
    const auto copied =
        ops_.copyData(in, temp->fd(), src.st_size, [this] { return stopRequested(); });
    if (!copied) {
        if (copied.error() != ECANCELED) {
            failWith(describeErrno("cannot repair", destPath, copied.error()));
        }
        return;
    }
    // If the source's size or modification time moved during the copy, the temporary may mix old
    // and new data, so nothing is placed.
    struct stat after {};
    if (::fstat(in, &after) != 0 || after.st_size != src.st_size ||
        !sameTime(after.st_mtim, src.st_mtim)) {
        failWith(describe("cannot repair", destPath, "source changed during the copy"));
        return;
    }
    // The source's times go onto the temporary so the copy rule then sees the repaired copy as up
    // to date. The mask 01777 keeps the permission and sticky bits but drops setuid and setgid.
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    if (const int err = temp->finish(src.st_mode & 01777, times); err != 0) {
        failWith(describeErrno("cannot repair", destPath, err));
        return;
    }
    // The folder holding the temporary is flushed before any name below it changes.
    if (const int err = ops_.flush(dir); err != 0) {
        failWith(describeErrno("cannot repair", destPath, err));
        return;
    }
    // The differing copy keeps a second name among the versions before the repair takes
    // its place: a kill in between leaves it both in place and kept.
    std::string kept;
    // check always passes levels_.back(), so the current level is the last one.
    const std::size_t index = levels_.size() - 1;
    if (keepVersions_) {
        int err = openVersions(index);
        // Names are tried with counters 1 to 9999 and the judged copy's modification second.
        // EEXIST moves to the next counter, and any other result ends the loop. If counters 1 and
        // 2 are taken, the link is made at 3; if all are taken, err stays EEXIST and the repair
        // fails.
        for (int counter = 1; err == 0 && counter < 10000; ++counter) {
            kept = KeptVersions::versionName(name, judged.st_mtim.tv_sec, counter);
            err = ops_.link(dir, name, level.versionsFd.get(), kept.c_str());
            if (err != EEXIST) {
                break;
            }
        }
        if (err != 0) {
            failWith(err == KeptVersions::kFolderIsLink
                         ? describe("cannot keep the differing version of", destPath,
                                    "versions folder is a symbolic link")
                         : describeErrno("cannot keep the differing version of", destPath, err));
            return;
        }
    }
    // This stat tells whether a name still holds the judged copy. Any change to device, inode,
    // size or time means the user saved the file after the comparison.
    const auto isJudged = [&](const struct stat& st) {
        return st.st_dev == judged.st_dev && st.st_ino == judged.st_ino &&
               st.st_size == judged.st_size && sameTime(st.st_mtim, judged.st_mtim);
    };
    // Dropping the second name means a repair that did not happen leaves no kept version of a copy
    // still in place.
    const auto forgetKept = [&] {
        if (!kept.empty()) {
            ::unlinkat(level.versionsFd.get(), kept.c_str(), 0);
        }
    };
    if (const int unmarked = temp->unmark(); unmarked != 0) {
        forgetKept();
        failWith(describeErrno("cannot repair", destPath, unmarked));
        return;
    }
    // The repair and the differing copy swap names in one step; what came out must be the
    // copy compared, else it is the user's, saved meanwhile, and it goes back.
    int err = ops_.exchange(dir, temp->name().c_str(), name);
    // These errors mean the file system cannot swap names. As a fallback, the copy is checked once
    // more and then the temporary is placed over it.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        struct stat again {};
        if (::fstatat(dir, name, &again, AT_SYMLINK_NOFOLLOW) != 0 || !isJudged(again)) {
            forgetKept();
            failWith(describe("not repaired", destPath, "changed during the repair"));
            return;
        }
        err = ops_.place(dir, temp->name().c_str(), name, true);
        if (err != 0) {
            forgetKept();
            failWith(describeErrno("cannot repair", destPath, err));
            return;
        }
        temp->placed();
    } else if (err != 0) {
        forgetKept();
        failWith(describeErrno("cannot repair", destPath, err));
        return;
    } else {
        // After the swap, the temporary's name holds whatever was in place. If that is not the
        // judged copy, a second swap puts it back.
        struct stat out {};
        if (::fstatat(dir, temp->name().c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 ||
            !isJudged(out)) {
            ops_.exchange(dir, temp->name().c_str(), name);
            forgetKept();
            failWith(describe("not repaired", destPath, "changed during the repair"));
            return; // the temporary (ours again) goes
        }
        ::unlinkat(dir, temp->name().c_str(), 0); // the old copy: kept, or replaced
        temp->placed();
    }
    // baseFd_ duplicates the top destination descriptor once, for the flush in finish.
    ++result_.repaired;
    if (!baseFd_) {
        baseFd_.reset(::fcntl(levels_.front().destinationFd.get(), F_DUPFD_CLOEXEC, 0));
    }
    // A record is written only when a version was kept, which means keepVersions_ was on.
    if (!kept.empty()) {
        record(level, name, kept, judged);
    }
}

// One line is appended to the record in the top versions folder, which openVersions opened first.
// Paths are relative to the base: at relative "docs", "r.txt" is recorded as "docs/r.txt", and the
// version name gets the same prefix. keptAt comes from ops_.now(), not from the old file.
void VerifyWalk::record(const Level& level, const char* name, const std::string& kept,
                        const struct stat& old) {
    VersionRecord r;
    r.keptAt = ops_.now();
    r.modified = old.st_mtim;
    r.size = old.st_size;
    r.version = level.relative.empty() ? kept : FolderPath::join(level.relative, kept);
    r.original =
        level.relative.empty() ? std::string(name) : FolderPath::join(level.relative, name);
    const std::string line = r.line();
    UniqueFd fd(::openat(levels_.front().versionsFd.get(),
                         std::string(KeptVersions::kRecord).c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    const std::string path =
        FolderPath::join(FolderPath::join(base_, KeptVersions::kFolder), KeptVersions::kRecord);
    // The line goes out in a single write, and a short write is reported as a failure.
    if (!fd || ::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        result_.failures.push_back({path, describeErrno("cannot write", path, errno)});
    }
}

} // namespace tavelin
