#include "core/copy/CopyRun.h"

#include "core/copy/CopyDecision.h"
#include "core/copy/DestinationFolder.h"
#include "core/copy/FileOps.h"
#include "core/copy/FileWorkers.h"
#include "core/copy/KeptVersions.h"
#include "core/copy/LinkRule.h"
#include "core/copy/RatePacer.h"
#include "core/copy/RunObserver.h"
#include "core/copy/VersionRecord.h"
#include "core/util/Error.h"
#include "core/util/FolderPath.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace tavelin {

namespace {

// Names per batch: large enough to keep the workers busy, small enough to keep memory flat.
constexpr std::size_t kBatchSize = 256;

// Finished temporaries wait for one flush of the whole lot. More waiting means fewer flushes
// but later renames; these bounds keep memory, open folders and the delay small.
constexpr std::size_t kMaxPendingFiles = 1024;
constexpr std::int64_t kMaxPendingBytes = 1LL << 30;
constexpr std::size_t kMaxPendingFolders = 256;
constexpr auto kMaxPendingAge = std::chrono::seconds(2);

CopyDecision::FileState stateOf(const struct stat& st) {
    return {st.st_mtim, static_cast<std::int64_t>(st.st_size)};
}

} // namespace

// One source folder and its destination, shared by the batches of its files. Destination
// folders below the base are opened relative to their parent and never through a link.
struct CopyRun::Folder {
    std::shared_ptr<Folder> parent;
    std::string name; // below the parent's destination; empty for the base
    UniqueFd sourceFd;
    std::string sourcePath;
    std::string destinationPath;
    std::string relative; // below the base
    mode_t sourceMode = 0755;

    std::mutex mutex; // guards the lazy opening of the destination
    UniqueFd destinationFd;
    dev_t destinationDev = 0;
    bool looked = false;
    std::string unusable;  // why the destination folder cannot take files, once known
    UniqueFd versionsFd;   // its folder of kept versions, once made
    int versionsError = 0; // why that folder cannot be used, once known
    std::int64_t granularity = 1'000'000'000;
};

CopyRun::CopyRun(FileOps& ops, std::string destinationBase, RunObserver* observer,
                 RunResult& result, FileWorkers& workers, RunMode mode, int keepVersionsDays)
    : ops_(ops), destinationBase_(std::move(destinationBase)), observer_(observer), result_(result),
      workers_(workers), pid_(::getpid()), euid_(::geteuid()),
      // A random start keeps two runs of one process from picking the same temporary name.
      tempCounter_(std::random_device{}()), dryRun_(mode == RunMode::DryRun),
      keepVersionsDays_(keepVersionsDays) {}

CopyRun::~CopyRun() = default;

void CopyRun::enterFolder(int fd, const std::string& path, const std::string& relative) {
    auto folder = std::make_shared<Folder>();
    folder->sourceFd = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    folder->sourcePath = path;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        folder->sourceMode = st.st_mode & 07777;
    }
    folder->relative = relative;
    if (relative.empty()) {
        base_ = folder;
        folder->destinationPath = destinationBase_;
    } else {
        folder->parent = folders_.empty() ? nullptr : folders_.back();
        folder->name = FolderPath::folderName(relative);
        folder->destinationPath = FolderPath::join(destinationBase_, relative);
    }
    folders_.push_back(std::move(folder));
    folderHadFiles_ = false;
}

void CopyRun::file(const char* name, bool link) {
    if (batch_.empty()) {
        batchSeq_ = nextSeq_;
    }
    batch_.push_back(Entry{name, link});
    folderHadFiles_ = true;
    ++nextSeq_;
    if (batch_.size() >= kBatchSize) {
        submitBatch();
    }
}

void CopyRun::folderListed() {
    if (!folderHadFiles_ && !dryRun_) {
        // Still looked at: a stale temporary in this destination folder goes whatever the
        // pattern matched.
        workers_.submit([this, folder = folders_.back()] { copyBatch(folder, {}, 0); },
                        [this] { stopRequested(); });
        return;
    }
    submitBatch();
}

void CopyRun::leaveFolder() {
    folders_.pop_back();
}

void CopyRun::submitBatch() {
    if (batch_.empty()) {
        return;
    }
    workers_.submit([this, folder = folders_.back(), entries = std::move(batch_),
                     seq = batchSeq_] { copyBatch(folder, entries, seq); },
                    [this] { stopRequested(); });
    batch_.clear();
}

void CopyRun::subfolder() {
    deliver();
    ++result_.counters.foldersDone;
    if (observer_ != nullptr) {
        observer_->folderEntered(result_.counters);
    }
}

void CopyRun::failure(const std::string& path, const std::string& reason) {
    failures_.emplace_back(nextSeq_++, FileFailure{path, reason});
}

bool CopyRun::stopRequested() {
    deliver();
    reportBytesWritten();
    if (!stop_ && observer_ != nullptr && observer_->stopRequested()) {
        stop_ = true;
    }
    return stop_;
}

void CopyRun::finish() {
    submitBatch();
    workers_.finish([this] { stopRequested(); });
    std::vector<Pending> rest;
    {
        std::lock_guard lock(pendingMutex_);
        rest.swap(pending_);
    }
    if (!rest.empty()) {
        placeBatch(std::move(rest));
    }
    if (keepVersionsDays_ > 0 && !dryRun_ && base_ != nullptr) {
        std::string ignored;
        if (openDestination(*base_, false, ignored)) {
            KeptVersions::prune(base_->destinationFd.get(), keepVersionsDays_, ops_.now());
        }
    }
    if (const int err = writeRecord(); err != 0) {
        reportRecordFailure(err);
    }
    // The renames become durable here, before the run can be reported as done.
    for (const auto& [dev, fd] : written_) {
        if (const int err = ops_.flush(fd.get()); err != 0) {
            failures_.emplace_back(
                nextSeq_++, FileFailure{destinationBase_,
                                        describeErrno("cannot flush", destinationBase_, err)});
        }
    }
    deliver();
    reportBytesWritten();
    if (!recordFailures_.empty()) {
        // Once is enough: every later write failed the same way.
        failures_.emplace_back(nextSeq_++, std::move(recordFailures_.front()));
        recordFailures_.clear();
    }
    std::sort(failures_.begin(), failures_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& f : failures_) {
        result_.failures.push_back(std::move(f.second));
    }
    failures_.clear();
    std::sort(wouldCopy_.begin(), wouldCopy_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& w : wouldCopy_) {
        result_.wouldCopy.push_back(std::move(w.second));
    }
    wouldCopy_.clear();
    result_.stopped = result_.stopped || stop_;
}

void CopyRun::post(std::vector<Outcome>& outcomes) {
    if (outcomes.empty()) {
        return;
    }
    std::lock_guard lock(outcomesMutex_);
    for (auto& o : outcomes) {
        outcomes_.push_back(std::move(o));
    }
    outcomesWaiting_.store(true, std::memory_order_release);
    outcomes.clear();
}

void CopyRun::deliver() {
    if (!outcomesWaiting_.load(std::memory_order_acquire)) {
        return;
    }
    {
        std::lock_guard lock(outcomesMutex_);
        delivering_.swap(outcomes_);
        outcomesWaiting_.store(false, std::memory_order_relaxed);
    }
    for (auto& o : delivering_) {
        if (o.looked) {
            ++result_.counters.filesLooked;
        }
        if (o.copied) {
            ++result_.counters.filesCopied;
            result_.counters.bytesCopied += o.bytes;
        }
        if (o.failure) {
            failures_.emplace_back(o.seq, std::move(*o.failure));
        }
        if (o.wouldCopy) {
            wouldCopy_.emplace_back(
                o.seq, PlannedCopy{std::move(o.path), std::move(o.destination), o.bytes});
        }
        if (observer_ != nullptr) {
            if (o.copied) {
                observer_->filePlaced(o.path, o.destination, o.keptVersion);
            }
            observer_->fileDone(result_.counters);
        }
    }
    delivering_.clear();
}

void CopyRun::reportBytesWritten() {
    const std::int64_t written = bytesWritten_.load(std::memory_order_relaxed);
    if (observer_ != nullptr && written != bytesReported_) {
        bytesReported_ = written;
        observer_->bytesWritten(written);
    }
}

void CopyRun::copyBatch(const std::shared_ptr<Folder>& folder, const std::vector<Entry>& entries,
                        std::uint64_t firstSeq) {
    if (entries.empty()) {
        std::string ignored;
        openDestination(*folder, false, ignored);
        return;
    }
    // Outcomes go over in small bundles, so an unchanged tree does not take a lock per file.
    std::vector<Outcome> bundle;
    for (std::size_t i = 0; i < entries.size() && !stop_; ++i) {
        if (auto o = copyOneFile(folder, entries[i], firstSeq + i)) {
            bundle.push_back(std::move(*o));
            if (bundle.size() >= 16) {
                post(bundle);
            }
        }
    }
    post(bundle);
}

std::optional<CopyRun::Outcome> CopyRun::copyOneFile(const std::shared_ptr<Folder>& folder,
                                                     const Entry& entry, std::uint64_t seq) {
    const char* name = entry.name.c_str();
    Outcome outcome;
    outcome.seq = seq;
    struct stat st {};
    if (::fstatat(folder->sourceFd.get(), name, &st, 0) != 0) {
        if (errno == ENOENT) {
            return std::nullopt; // gone since it was listed
        }
        outcome.failure = FileFailure{
            FolderPath::join(folder->sourcePath, name),
            describeErrno("cannot read", FolderPath::join(folder->sourcePath, name), errno)};
        return outcome;
    }
    if (!S_ISREG(st.st_mode)) {
        return std::nullopt; // no longer a file
    }
    if (entry.link) {
        struct stat link {};
        if (::fstatat(folder->sourceFd.get(), name, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode) && !LinkRule::mayFollow(link.st_uid, st.st_uid, euid_)) {
            const std::string path = FolderPath::join(folder->sourcePath, name);
            outcome.failure =
                FileFailure{path, describe("cannot read", path, "link owned by another user")};
            return outcome;
        }
    }
    // A copy waiting in the batch is looked at now (the progress moves on); it counts as
    // copied once it is in place.
    copyIfNewer(folder, entry, st, outcome);
    return outcome;
}

int CopyRun::openVersions(Folder& folder) {
    std::lock_guard lock(folder.mutex);
    if (folder.versionsFd || folder.versionsError != 0) {
        return folder.versionsError;
    }
    // Each versions folder gets the permission bits of the destination folder it mirrors.
    struct stat mirrored {};
    if (::fstat(folder.destinationFd.get(), &mirrored) != 0) {
        return folder.versionsError = errno;
    }
    int parentFd = folder.destinationFd.get();
    std::string name(KeptVersions::kFolder);
    if (folder.parent != nullptr) {
        if (const int err = openVersions(*folder.parent); err != 0) {
            return folder.versionsError = err;
        }
        parentFd = folder.parent->versionsFd.get();
        name = folder.name;
    }
    auto fd = KeptVersions::openFolder(parentFd, name.c_str(), mirrored.st_mode & 07777);
    if (!fd) {
        return folder.versionsError = fd.error();
    }
    folder.versionsFd = std::move(*fd);
    return 0;
}

int CopyRun::keepVersion(Folder& folder, const std::string& name, const struct stat& old,
                         std::string& kept, bool& moved) {
    if (const int err = openVersions(folder); err != 0) {
        return err;
    }
    const int dir = folder.destinationFd.get();
    const int versions = folder.versionsFd.get();
    for (int counter = 1; counter < 10000; ++counter) {
        kept = KeptVersions::versionName(name, old.st_mtim.tv_sec, counter);
        int err = ops_.link(dir, name.c_str(), versions, kept.c_str());
        if (err == EPERM || err == EXDEV || err == EOPNOTSUPP || err == EMLINK) {
            // No second names here (FAT): the old file moves; a kill before the new one is in
            // place leaves it among the versions.
            err = ops_.moveNoReplace(dir, name.c_str(), versions, kept.c_str());
            moved = err == 0;
        }
        if (err != EEXIST) {
            return err;
        }
    }
    return EEXIST;
}

void CopyRun::forgetKept(Folder& folder, const std::string& name, const std::string& kept) {
    struct stat inPlace {};
    struct stat version {};
    if (::fstatat(folder.destinationFd.get(), name.c_str(), &inPlace, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstatat(folder.versionsFd.get(), kept.c_str(), &version, AT_SYMLINK_NOFOLLOW) == 0 &&
        inPlace.st_dev == version.st_dev && inPlace.st_ino == version.st_ino) {
        ::unlinkat(folder.versionsFd.get(), kept.c_str(), 0);
    }
}

void CopyRun::record(const Folder& folder, const std::string& name, const std::string& kept,
                     const Identity& old) {
    VersionRecord r;
    r.keptAt = ops_.now();
    r.modified = old.modified;
    r.size = old.size;
    r.version = folder.relative.empty() ? kept : FolderPath::join(folder.relative, kept);
    r.original = folder.relative.empty() ? name : FolderPath::join(folder.relative, name);
    // Lines wait for the end of the batch: one write then, not one per file. A kill before
    // leaves versions without a line, read as an older build's are.
    std::lock_guard lock(recordMutex_);
    recordLines_ += r.line();
}

void CopyRun::reportRecordFailure(int err) {
    const std::string path = FolderPath::join(
        FolderPath::join(destinationBase_, KeptVersions::kFolder), KeptVersions::kRecord);
    std::lock_guard lock(outcomesMutex_);
    recordFailures_.emplace_back(FileFailure{path, describeErrno("cannot write", path, err)});
}

int CopyRun::writeRecord() {
    std::lock_guard lock(recordMutex_);
    if (recordLines_.empty()) {
        return 0;
    }
    if (!recordFd_) {
        if (base_ == nullptr || !base_->versionsFd) {
            return ENOENT;
        }
        recordFd_.reset(::openat(base_->versionsFd.get(),
                                 std::string(KeptVersions::kRecord).c_str(),
                                 O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!recordFd_) {
            return errno;
        }
    }
    // Whole lines in one write: runs that keep versions at the same time do not mix them.
    std::size_t done = 0;
    while (done < recordLines_.size()) {
        const ssize_t n =
            ::write(recordFd_.get(), recordLines_.data() + done, recordLines_.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        done += static_cast<std::size_t>(n);
    }
    recordLines_.clear();
    return 0;
}

bool CopyRun::openDestination(Folder& folder, bool create, std::string& reason) {
    std::lock_guard lock(folder.mutex);
    if (folder.destinationFd) {
        return true;
    }
    if (!folder.unusable.empty()) {
        reason = folder.unusable;
        return false;
    }
    if (folder.looked && !create) {
        return false;
    }
    folder.looked = true;
    const mode_t mode = folder.sourceMode | S_IRWXU; // later runs must still write into it
    bool created = false;
    UniqueFd fd;
    if (folder.parent == nullptr) {
        fd = openBaseFolder(folder, create, mode, created);
    } else {
        if (!openDestination(*folder.parent, create, reason)) {
            return false;
        }
        fd = openSubFolder(folder, create, mode, created);
    }
    if (!fd) {
        reason = folder.unusable;
        return false;
    }
    if (created) {
        // The source folder's permission bits, not what the umask left of them.
        ::fchmod(fd.get(), mode);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0) {
        folder.destinationDev = st.st_dev;
    }
    folder.granularity = ops_.timeGranularity(fd.get());
    if (!dryRun_) {
        TempFile::removeStale(fd.get(), pid_);
    }
    folder.destinationFd = std::move(fd);
    return true;
}

UniqueFd CopyRun::openBaseFolder(Folder& folder, bool create, mode_t mode, bool& created) {
    // The base is the user's own choice, but a link on its way is followed only under the
    // link rule: another user's link must not lead a run elsewhere.
    auto opened = DestinationFolder::open(folder.destinationPath, create, mode, euid_);
    created = opened.created;
    if (!opened.fd && opened.error != ENOENT) {
        folder.unusable = opened.reason;
    }
    return std::move(opened.fd);
}

UniqueFd CopyRun::openSubFolder(Folder& folder, bool create, mode_t mode, bool& created) {
    const int parentFd = folder.parent->destinationFd.get();
    const char* name = folder.name.c_str();
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(::openat(parentFd, name, kFlags));
    int err = fd ? 0 : errno;
    if (err == ENOENT && create) {
        created = ::mkdirat(parentFd, name, mode) == 0;
        if (!created && errno != EEXIST) {
            err = errno;
            folder.unusable = describeErrno("cannot create folder", folder.destinationPath, err);
        } else {
            fd.reset(::openat(parentFd, name, kFlags));
            err = fd ? 0 : errno;
        }
    }
    if (!fd && folder.unusable.empty() && err != ENOENT) {
        struct stat st {};
        const bool present = ::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (present && S_ISLNK(st.st_mode)) {
            folder.unusable = describe("cannot copy into", folder.destinationPath,
                                       "destination folder is a symbolic link");
        } else if (present && !S_ISDIR(st.st_mode)) {
            folder.unusable =
                describe("cannot copy into", folder.destinationPath, "a file is in the way");
        } else {
            folder.unusable = describeErrno("cannot open folder", folder.destinationPath, err);
        }
    }
    return fd;
}

bool CopyRun::copyIfNewer(const std::shared_ptr<Folder>& folder, const Entry& entry,
                          const struct stat& st, Outcome& outcome) {
    const char* name = entry.name.c_str();
    const auto failWith = [&](std::string reason) {
        outcome.failure =
            FileFailure{FolderPath::join(folder->sourcePath, name), std::move(reason)};
        return false;
    };
    std::string reason;
    Identity expected;
    if (openDestination(*folder, false, reason)) {
        const int dir = folder->destinationFd.get();
        // Only a failure needs the path: an unchanged tree builds no string per file.
        const auto destPath = [&] { return FolderPath::join(folder->destinationPath, name); };
        struct stat dst {};
        if (::fstatat(dir, name, &dst, AT_SYMLINK_NOFOLLOW) == 0) {
            expected = Identity{true,       S_ISREG(dst.st_mode), dst.st_dev,
                                dst.st_ino, dst.st_size,          dst.st_mtim};
            if (S_ISREG(dst.st_mode)) {
                if (!CopyDecision::needsCopy(stateOf(st), stateOf(dst), folder->granularity)) {
                    return false;
                }
            } else if (S_ISDIR(dst.st_mode)) {
                return failWith(describe("cannot replace", destPath(), "a folder is in the way"));
            } else if (S_ISLNK(dst.st_mode)) {
                // A link is not a copy: it is replaced by one, and nothing is written through it.
                struct stat target {};
                if (::fstatat(dir, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
                    return failWith(
                        describe("cannot replace", destPath(), "a link to a folder is in the way"));
                }
            } else {
                return failWith(
                    describe("cannot replace", destPath(), "a special file is in the way"));
            }
        } else if (const int err = errno; err != ENOENT) {
            return failWith(describeErrno("cannot read", destPath(), err));
        }
    } else if (!reason.empty()) {
        return failWith(reason);
    } else if (!dryRun_ && !openDestination(*folder, true, reason)) {
        // (A dry run makes no folder: the file would be copied into the one a run makes.)
        return failWith(reason.empty()
                            ? describeErrno("cannot create folder", folder->destinationPath, EIO)
                            : reason);
    }
    if (dryRun_) {
        outcome.wouldCopy = true;
        outcome.path = FolderPath::join(folder->sourcePath, name);
        outcome.destination = FolderPath::join(folder->destinationPath, name);
        outcome.bytes = st.st_size;
        return false;
    }
    return copyToTemporary(folder, entry, st, expected, outcome);
}

bool CopyRun::copyToTemporary(const std::shared_ptr<Folder>& folder, const Entry& entry,
                              const struct stat& judged, const Identity& expected,
                              Outcome& outcome) {
    // A source rewritten while it was read is no copy of it: once more, then a failure.
    struct stat current = judged;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Attempt a = copyAttempt(folder, entry, current, expected, outcome);
        if (a != Attempt::SourceChanged) {
            return a == Attempt::Copied;
        }
        if (::fstatat(folder->sourceFd.get(), entry.name.c_str(), &current, 0) != 0 ||
            !S_ISREG(current.st_mode)) {
            break;
        }
    }
    const std::string sourcePath = FolderPath::join(folder->sourcePath, entry.name);
    outcome.failure = FileFailure{
        sourcePath, describe("cannot copy", sourcePath, "source changed during the copy")};
    return false;
}

CopyRun::Attempt CopyRun::copyAttempt(const std::shared_ptr<Folder>& folder, const Entry& entry,
                                      const struct stat& judged, const Identity& expected,
                                      Outcome& outcome) {
    const char* name = entry.name.c_str();
    const std::string sourcePath = FolderPath::join(folder->sourcePath, name);
    const std::string destPath = FolderPath::join(folder->destinationPath, name);
    const auto fail = [&](const std::string& operation, const std::string& path, int err) {
        outcome.failure = FileFailure{sourcePath, describeErrno(operation, path, err)};
        return Attempt::Failed;
    };
    // O_NONBLOCK: should the entry have turned into a FIFO since it was listed, do not hang.
    UniqueFd in(
        ::openat(folder->sourceFd.get(), name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in) {
        return fail("cannot read", sourcePath, errno);
    }
    // The file opened must be the one judged (and, for a link, the target it was judged by).
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) {
        return fail("cannot read", sourcePath, errno);
    }
    if (st.st_dev != judged.st_dev || st.st_ino != judged.st_ino || !S_ISREG(st.st_mode)) {
        outcome.failure =
            FileFailure{sourcePath, describe("cannot read", sourcePath, "changed during the copy")};
        return Attempt::Failed;
    }
    auto temp = TempFile::create(folder->destinationFd.get(), pid_, tempCounter_);
    if (!temp) {
        return fail("cannot create", destPath, temp.error());
    }
    // Between two chunks of a large file the progress hears how far the copy has come.
    std::int64_t counted = 0;
    const auto countWritten = [&](std::int64_t total) {
        bytesWritten_.fetch_add(total - counted, std::memory_order_relaxed);
        if (pacer_ != nullptr) {
            pacer_->wrote(temp->fd(), counted, total);
        }
        counted = total;
    };
    const auto copied = ops_.copyData(in.get(), temp->fd(), st.st_size, [&] {
        struct stat out {};
        if (::fstat(temp->fd(), &out) == 0) {
            countWritten(out.st_size);
        }
        return stop_.load();
    });
    countWritten(copied ? *copied : 0);
    if (!copied) {
        // ECANCELED: stopped in the middle of a large file; nothing failed. The temporary goes
        // with `temp`; the old copy stays.
        if (copied.error() == ECANCELED) {
            return Attempt::Failed;
        }
        return fail("cannot write", destPath, copied.error());
    }
    // What was read must be one version of the file: the same size, modification and change
    // time after the copy as when it was opened (the file judged, by the identity above).
    struct stat after {};
    if (::fstat(in.get(), &after) != 0) {
        return fail("cannot read", sourcePath, errno);
    }
    const auto same = [](const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (after.st_size != st.st_size || !same(after.st_mtim, st.st_mtim) ||
        !same(after.st_ctim, st.st_ctim)) {
        bytesWritten_.fetch_sub(counted, std::memory_order_relaxed); // written again
        return Attempt::SourceChanged;                               // the temporary goes too
    }
    // Mode and time are set on the temporary file, so the destination appears complete in one
    // step. Set-user and set-group bits are not carried over.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (const int err = temp->finish(st.st_mode & 01777, times); err != 0) {
        return fail("cannot write", destPath, err);
    }
    Pending pending{folder, std::move(*temp), entry.name, expected, st.st_mtim, Outcome{}};
    pending.outcome.seq = outcome.seq;
    pending.outcome.path = sourcePath;
    pending.outcome.destination = destPath;
    pending.outcome.looked = false; // already counted when the copy was made
    pending.outcome.bytes = *copied;
    addPending(std::move(pending));
    return Attempt::Copied;
}

void CopyRun::addPending(Pending pending) {
    std::vector<Pending> ready;
    {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(pendingMutex_);
        if (pending_.empty()) {
            pendingSince_ = now;
        }
        if (std::find(pendingFolders_.begin(), pendingFolders_.end(), pending.folder.get()) ==
            pendingFolders_.end()) {
            pendingFolders_.push_back(pending.folder.get());
        }
        pendingBytes_ += pending.outcome.bytes;
        pending_.push_back(std::move(pending));
        if (pending_.size() >= kMaxPendingFiles || pendingBytes_ >= kMaxPendingBytes ||
            pendingFolders_.size() >= kMaxPendingFolders || now - pendingSince_ >= kMaxPendingAge) {
            ready.swap(pending_);
            pendingBytes_ = 0;
            pendingFolders_.clear();
        }
    }
    if (!ready.empty()) {
        placeBatch(std::move(ready));
    }
}

void CopyRun::placeBatch(std::vector<Pending> batch) {
    std::vector<Outcome> done;
    done.reserve(batch.size());
    if (stop_) {
        // Stopped: the temporaries go and every destination keeps the version it had.
        for (auto& p : batch) {
            p.temp.discard();
            p.outcome.bytes = 0;
            done.push_back(std::move(p.outcome));
        }
        post(done);
        return;
    }
    // One flush per file system makes the whole batch durable before any of it is renamed.
    std::vector<std::pair<dev_t, int>> flushed;
    for (auto& p : batch) {
        const Folder& folder = *p.folder;
        auto it = std::find_if(flushed.begin(), flushed.end(),
                               [&](const auto& f) { return f.first == folder.destinationDev; });
        if (it == flushed.end()) {
            flushed.emplace_back(folder.destinationDev, ops_.flush(folder.destinationFd.get()));
            it = flushed.end() - 1;
            std::lock_guard lock(pendingMutex_);
            if (std::none_of(written_.begin(), written_.end(),
                             [&](const auto& w) { return w.first == folder.destinationDev; })) {
                written_.emplace_back(
                    folder.destinationDev,
                    UniqueFd(::fcntl(folder.destinationFd.get(), F_DUPFD_CLOEXEC, 0)));
            }
        }
        if (it->second != 0) {
            p.temp.discard();
            p.outcome.failure = FileFailure{
                FolderPath::join(folder.sourcePath, p.name),
                describeErrno("cannot write", FolderPath::join(folder.destinationPath, p.name),
                              it->second)};
        } else {
            place(p);
        }
        done.push_back(std::move(p.outcome));
    }
    if (const int err = writeRecord(); err != 0) {
        reportRecordFailure(err);
    }
    post(done);
}

namespace {

template <class Identity> bool isJudged(const struct stat& st, const Identity& e) {
    return st.st_dev == e.dev && st.st_ino == e.ino && st.st_size == e.size &&
           st.st_mtim.tv_sec == e.modified.tv_sec && st.st_mtim.tv_nsec == e.modified.tv_nsec;
}

bool exchangeRefused(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

} // namespace

void CopyRun::place(Pending& p) {
    const Folder& folder = *p.folder;
    const int dir = folder.destinationFd.get();
    const std::string destPath = FolderPath::join(folder.destinationPath, p.name);
    const auto failWith = [&](std::string reason) {
        p.temp.discard();
        p.outcome.bytes = 0;
        p.outcome.failure =
            FileFailure{FolderPath::join(folder.sourcePath, p.name), std::move(reason)};
    };
    // The user's change wins: a destination that changed since the copy was decided on stays.
    // A file there is checked after its exchange (which a look before could not make safe).
    const Identity& e = p.expected;
    if (e.exists) {
        replaceExisting(p, destPath);
        return;
    }
    // The name was free: it must still be, or what appeared there stays.
    const int err = ops_.place(dir, p.temp.name().c_str(), p.name.c_str(), false);
    if (err == EEXIST) {
        failWith(describe("not replaced", destPath, "changed during the copy"));
    } else if (err != 0) {
        failWith(describeErrno("cannot replace", destPath, err));
    } else {
        p.temp.placed();
        p.outcome.copied = true;
    }
}

void CopyRun::replaceExisting(Pending& p, const std::string& destPath) {
    Folder& folder = *p.folder;
    const int dir = folder.destinationFd.get();
    const char* name = p.name.c_str();
    const Identity& e = p.expected;
    const auto failWith = [&](std::string reason) {
        p.temp.discard();
        p.outcome.bytes = 0;
        p.outcome.failure =
            FileFailure{FolderPath::join(folder.sourcePath, p.name), std::move(reason)};
    };
    const auto changed = [&] {
        failWith(describe("not replaced", destPath, "changed during the copy"));
    };
    const auto placed = [&](const std::string& kept) {
        p.temp.placed();
        p.outcome.copied = true;
        if (!kept.empty()) {
            record(folder, p.name, kept, e);
            p.outcome.keptVersion = FolderPath::join(
                FolderPath::join(destinationBase_, KeptVersions::kFolder),
                folder.relative.empty() ? kept : FolderPath::join(folder.relative, kept));
        }
    };

    // The old file gets its second name among the versions before the new one takes its place:
    // a kill in between leaves it both in place and kept.
    std::string kept;
    bool moved = false;
    if (keepVersionsDays_ >= 0 && e.regular) {
        struct stat old {};
        old.st_mtim = e.modified;
        if (const int err = keepVersion(folder, p.name, old, kept, moved); err == ENOENT) {
            changed(); // removed meanwhile
            return;
        } else if (err != 0) {
            failWith(err == KeptVersions::kFolderIsLink
                         ? describe("cannot keep the replaced version of", destPath,
                                    "versions folder is a symbolic link")
                         : describeErrno("cannot keep the replaced version of", destPath, err));
            return;
        }
    }
    if (moved) {
        // No second names on this file system: the old file has left its name (it must be
        // the one judged, or it goes back), and the new one takes the name only while free.
        struct stat out {};
        if (::fstatat(folder.versionsFd.get(), kept.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 ||
            !isJudged(out, e)) {
            ops_.moveNoReplace(folder.versionsFd.get(), kept.c_str(), dir, name);
            changed();
            return;
        }
        const int err = ops_.place(dir, p.temp.name().c_str(), name, false);
        if (err == 0) {
            placed(kept);
        } else if (err == EEXIST) {
            record(folder, p.name, kept, e); // the user's new file is in place; the old is kept
            changed();
        } else {
            ops_.moveNoReplace(folder.versionsFd.get(), kept.c_str(), dir, name);
            failWith(describeErrno("cannot replace", destPath, err));
        }
        return;
    }

    // The new file and the old swap names in one step; what came out must be the file judged.
    // Anything else is the user's, saved meanwhile: it goes back, untouched.
    const int err = ops_.exchange(dir, p.temp.name().c_str(), name);
    if (exchangeRefused(err)) {
        // No exchange on this file system: look once more, then rename (a window of two calls).
        struct stat again {};
        if (::fstatat(dir, name, &again, AT_SYMLINK_NOFOLLOW) != 0 || !isJudged(again, e)) {
            if (!kept.empty()) {
                forgetKept(folder, p.name, kept);
            }
            changed();
            return;
        }
        if (const int placeErr = ops_.place(dir, p.temp.name().c_str(), name, true);
            placeErr != 0) {
            failWith(describeErrno("cannot replace", destPath, placeErr));
            return;
        }
        placed(kept);
        return;
    }
    if (err != 0) {
        if (!kept.empty()) {
            forgetKept(folder, p.name, kept);
        }
        if (err == ENOENT) {
            changed(); // removed meanwhile
        } else {
            failWith(describeErrno("cannot replace", destPath, err));
        }
        return;
    }
    struct stat out {};
    const bool outKnown = ::fstatat(dir, p.temp.name().c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0;
    if (outKnown && isJudged(out, e)) {
        // The old file: kept under its second name, or replaced as asked.
        ::unlinkat(dir, p.temp.name().c_str(), 0);
        placed(kept);
        return;
    }
    // Ours is known by what was given to it: its size and modification time.
    const auto isOurs = [&](const struct stat& st) {
        return S_ISREG(st.st_mode) && st.st_size == p.outcome.bytes &&
               st.st_mtim.tv_sec == p.newModified.tv_sec &&
               st.st_mtim.tv_nsec == p.newModified.tv_nsec;
    };
    // The user's file goes back in place. Should they have saved over ours meanwhile, that
    // newer save comes back in place too, and the one it replaced is kept or stays under the
    // temporary's name: nothing of theirs is removed.
    struct stat back {};
    if (ops_.exchange(dir, p.temp.name().c_str(), name) != 0 ||
        ::fstatat(dir, p.temp.name().c_str(), &back, AT_SYMLINK_NOFOLLOW) != 0) {
        p.temp.placed();
    } else if (!isOurs(back)) {
        ops_.exchange(dir, p.temp.name().c_str(), name);
        struct stat older {};
        std::string leftover;
        if (!kept.empty() &&
            ::fstatat(dir, p.temp.name().c_str(), &older, AT_SYMLINK_NOFOLLOW) == 0 &&
            !isOurs(older)) {
            for (int counter = 1; counter < 10000; ++counter) {
                leftover = KeptVersions::versionName(p.name, older.st_mtim.tv_sec, counter);
                const int stored = ops_.moveNoReplace(dir, p.temp.name().c_str(),
                                                      folder.versionsFd.get(), leftover.c_str());
                if (stored == 0) {
                    record(folder, p.name, leftover,
                           Identity{true, true, older.st_dev, older.st_ino, older.st_size,
                                    older.st_mtim});
                }
                if (stored != EEXIST) {
                    break;
                }
            }
        }
        p.temp.placed();
    }
    if (!kept.empty()) {
        forgetKept(folder, p.name, kept);
    }
    p.outcome.bytes = 0;
    p.outcome.failure = FileFailure{FolderPath::join(folder.sourcePath, p.name),
                                    describe("not replaced", destPath, "changed during the copy")};
    p.temp.discard();
}

} // namespace tavelin
