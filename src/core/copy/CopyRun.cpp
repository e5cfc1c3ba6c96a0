#include "core/copy/CopyRun.h"

#include "core/copy/CaseClashes.h"
#include "core/copy/CopyDecision.h"
#include "core/copy/FileOps.h"
#include "core/copy/FileWorkers.h"
#include "core/copy/KeptVersions.h"
#include "core/copy/LinkRule.h"
#include "core/copy/RatePacer.h"
#include "core/copy/RunObserver.h"
#include "core/copy/TempFile.h"
#include "core/util/Error.h"
#include "core/util/FolderPath.h"
#include "core/util/ProcessUmask.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <random>
#include <unistd.h>

namespace tavelin {

namespace {

// Names per batch: large enough to keep the workers busy, small enough to keep memory flat.
constexpr std::size_t kBatchSize = 256;

// Files from this size on start their writing to the disk as soon as they are complete (and
// large ones after each chunk), so that the disk works while the copy goes on.
constexpr std::int64_t kEarlyWriteback = 256 << 10;
// Temporaries without a name keep a descriptor open until placed: at most as many as the
// batch being flushed and the one gathering meanwhile hold (1,024 each) and the few that
// workers hold while they wait for room, and only while the limit on open files leaves room
// for the folders a batch keeps open (two each, 256 of them) and everything else.
constexpr std::size_t kUnnamedAtOnce = 2 * 1024 + 8;
constexpr std::size_t kDescriptorsKept = 2 * 256 + 128;

CopyDecision::FileState stateOf(const struct stat& st) {
    return {st.st_mtim, static_cast<std::int64_t>(st.st_size)};
}

} // namespace

CopyRun::CopyRun(FileOps& ops, std::string destinationBase, RunObserver* observer,
                 RunResult& result, FileWorkers& workers, RunMode mode, int keepVersionsDays,
                 FileSystemTraits traits)
    : ops_(ops), destinationBase_(std::move(destinationBase)), observer_(observer),
      workers_(workers), pid_(::getpid()), euid_(::geteuid()), umask_(ProcessUmask::read()),
      dryRun_(mode == RunMode::DryRun), keepVersionsDays_(keepVersionsDays),
      traits_(std::move(traits)), opening_{ops, euid_, pid_, !dryRun_, !traits_.atomicReplace},
      // A random start keeps two runs of one process from picking the same temporary name.
      tempCounter_(std::random_device{}()),
      unnamedBudget_(DescriptorBudget::fromOpenFileLimit(kUnnamedAtOnce, kDescriptorsKept)),
      record_(destinationBase_), placement_(ops, destinationBase_, keepVersionsDays >= 0, record_,
                                            traits_.atomicReplace, pid_),
      durable_(ops, placement_, record_, mailbox_, stop_), result_(result) {
    if (!dryRun_) {
        durable_.start(workers_);
    }
}

CopyRun::~CopyRun() {
    durable_.close([this] { stopRequested(); });
}

void CopyRun::enterFolder(int fd, const std::string& path, const std::string& relative) {
    const bool isBase = relative.empty();
    auto folder = std::make_shared<RunFolder>(
        opening_, isBase || folders_.empty() ? nullptr : folders_.back(), fd, path,
        isBase ? destinationBase_ : FolderPath::join(destinationBase_, relative), relative);
    if (isBase) {
        base_ = folder;
        record_.setBase(folder);
    }
    // A folder name the destination refuses refuses everything below it.
    std::string refused = refusedFolders_.empty() ? std::string() : refusedFolders_.back();
    if (refused.empty() && !isBase) {
        if (auto why = traits_.refusedName(folder->name())) {
            refused = *why;
        } else if (!clashingSubfolders_.empty()) {
            const auto& clashing = clashingSubfolders_.back();
            if (const auto it = clashing.find(folder->name()); it != clashing.end()) {
                refused = it->second;
            }
        }
    }
    refusedFolders_.push_back(std::move(refused));
    clashingSubfolders_.emplace_back();
    folders_.push_back(std::move(folder));
    folderHadFiles_ = false;
}

void CopyRun::file(const char* name, bool link) {
    if (batch_.empty()) {
        batchSeq_ = nextSeq_;
    }
    batch_.push_back(Entry{name, link, {}});
    folderHadFiles_ = true;
    ++nextSeq_;
    // Where case is ignored, a folder's names are judged together once all are listed.
    if (batch_.size() >= kBatchSize && !traits_.caseInsensitive) {
        submitBatch();
    }
}

void CopyRun::refuse(Entry& entry, const std::string& why) const {
    if (entry.refused.empty()) {
        entry.refused = describe("cannot copy",
                                 FolderPath::join(folders_.back()->sourcePath(), entry.name), why);
    }
}

std::string CopyRun::caseClash(const std::string& other) const {
    return "differs only in case from '" + other + "', and " + traits_.shown +
           " takes them for one name";
}

void CopyRun::subfoldersListed(const std::vector<std::string>& names) {
    if (!traits_.caseInsensitive || !refusedFolders_.back().empty()) {
        return;
    }
    // A sub-folder named like another sub-folder or a file of this folder would be one name
    // there: everything below it fails when it is entered, and so does the file. (The folder's
    // files are all still in the batch where case is ignored.)
    std::vector<std::string> all;
    all.reserve(batch_.size() + names.size());
    for (const auto& e : batch_) {
        all.push_back(e.name);
    }
    all.insert(all.end(), names.begin(), names.end());
    for (const auto& clash : CaseClashes::find(all)) {
        if (clash.index < batch_.size()) {
            refuse(batch_[clash.index], caseClash(clash.other));
        } else {
            clashingSubfolders_.back().emplace(all[clash.index], caseClash(clash.other));
        }
    }
}

void CopyRun::refuseNames() {
    for (auto& e : batch_) {
        if (!refusedFolders_.back().empty()) {
            refuse(e, refusedFolders_.back());
        } else if (auto why = traits_.refusedName(e.name)) {
            refuse(e, *why);
        }
    }
    if (traits_.caseInsensitive && batch_.size() > 1) {
        std::vector<std::string> names;
        names.reserve(batch_.size());
        for (const auto& e : batch_) {
            names.push_back(e.name);
        }
        // One would be written over the other there: neither is.
        for (const auto& clash : CaseClashes::find(names)) {
            refuse(batch_[clash.index], caseClash(clash.other));
        }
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
    refusedFolders_.pop_back();
    clashingSubfolders_.pop_back();
}

void CopyRun::submitBatch() {
    if (batch_.empty()) {
        return;
    }
    if (!traits_.shown.empty()) {
        refuseNames();
    }
    // A folder held whole for its names still goes to the workers a batch at a time, in order.
    std::vector<std::vector<Entry>> parts;
    for (std::size_t first = kBatchSize; first < batch_.size(); first += kBatchSize) {
        const auto from = batch_.begin() + static_cast<std::ptrdiff_t>(first);
        const auto to = batch_.begin() +
                        static_cast<std::ptrdiff_t>(std::min(first + kBatchSize, batch_.size()));
        parts.emplace_back(std::make_move_iterator(from), std::make_move_iterator(to));
    }
    batch_.resize(std::min(batch_.size(), kBatchSize));
    parts.insert(parts.begin(), std::move(batch_));
    std::uint64_t seq = batchSeq_;
    for (auto& part : parts) {
        const std::uint64_t first = seq;
        seq += part.size();
        workers_.submit([this, folder = folders_.back(), entries = std::move(part),
                         first] { copyBatch(folder, entries, first); },
                        [this] { stopRequested(); });
    }
    batch_.clear();
}

void CopyRun::subfolder() {
    deliver();
    ++result_.counters.foldersDone;
    if (countTotals_) {
        ++result_.totals.totalFolders;
    }
    if (observer_ != nullptr) {
        observer_->folderEntered(result_.counters);
    }
}

void CopyRun::failure(const std::string& path, const std::string& reason) {
    mailbox_.addFailure(nextSeq_++, FileFailure{path, reason});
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
    durable_.close([this] { stopRequested(); });
    if (keepVersionsDays_ > 0 && !dryRun_ && base_ != nullptr) {
        std::string ignored;
        if (base_->openDestination(false, ignored)) {
            KeptVersions::prune(base_->destinationFd(), keepVersionsDays_, ops_.now());
        }
    }
    if (auto failure = record_.write()) {
        mailbox_.postRecordFailure(std::move(*failure));
    }
    // The renames become durable here, before the run can be reported as done.
    for (const int err : durable_.flushWritten()) {
        mailbox_.addFailure(
            nextSeq_++,
            FileFailure{destinationBase_, describeErrno("cannot flush", destinationBase_, err)});
    }
    deliver();
    reportBytesWritten();
    mailbox_.closeInto(nextSeq_, result_);
    result_.stopped = result_.stopped || stop_;
}

void CopyRun::deliver() {
    mailbox_.take(delivering_);
    for (auto& o : delivering_) {
        if (o.looked) {
            ++result_.counters.filesLooked;
            if (countTotals_) {
                ++result_.totals.totalFiles;
                result_.totals.totalSize += o.size;
            }
        }
        if (o.copied) {
            ++result_.counters.filesCopied;
            result_.counters.bytesCopied += o.bytes;
        }
        if (o.failure) {
            mailbox_.addFailure(o.seq, std::move(*o.failure));
        }
        if (o.wouldCopy) {
            mailbox_.addPlanned(o.seq,
                                PlannedCopy{std::move(o.path), std::move(o.destination), o.bytes});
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

void CopyRun::copyBatch(const std::shared_ptr<RunFolder>& folder, const std::vector<Entry>& entries,
                        std::uint64_t firstSeq) {
    if (entries.empty()) {
        std::string ignored;
        folder->openDestination(false, ignored);
        return;
    }
    // Outcomes go over in small bundles, so an unchanged tree does not take a lock per file.
    std::vector<FileOutcome> bundle;
    for (std::size_t i = 0; i < entries.size() && !stop_; ++i) {
        if (auto o = copyOneFile(folder, entries[i], firstSeq + i)) {
            bundle.push_back(std::move(*o));
            if (bundle.size() >= 16) {
                mailbox_.post(bundle);
            }
        }
    }
    mailbox_.post(bundle);
}

std::optional<FileOutcome> CopyRun::copyOneFile(const std::shared_ptr<RunFolder>& folder,
                                                const Entry& entry, std::uint64_t seq) {
    const char* name = entry.name.c_str();
    FileOutcome outcome;
    outcome.seq = seq;
    const auto failWith = [&](std::string reason) {
        outcome.failure =
            FileFailure{FolderPath::join(folder->sourcePath(), name), std::move(reason)};
        return outcome;
    };
    if (!entry.refused.empty()) {
        return failWith(entry.refused);
    }
    // The destination first: where it holds no such file (a fresh copy), the source is looked
    // at only through the descriptor that the copy reads.
    std::string reason;
    DestinationIdentity expected;
    struct stat dst {};
    const bool destinationOpen = folder->openDestination(false, reason);
    if (destinationOpen && !folder->madeByRun()) {
        if (::fstatat(folder->destinationFd(), name, &dst, AT_SYMLINK_NOFOLLOW) == 0) {
            expected = DestinationIdentity{true,       S_ISREG(dst.st_mode), dst.st_dev,
                                           dst.st_ino, dst.st_size,          dst.st_mtim};
        } else if (const int err = errno; err != ENOENT) {
            return failWith(describeErrno("cannot read",
                                          FolderPath::join(folder->destinationPath(), name), err));
        }
    } else if (!reason.empty()) {
        return failWith(reason);
    }
    if (!expected.exists && !entry.link && !dryRun_) {
        if (!destinationOpen && !folder->openDestination(true, reason)) {
            return failWith(reason.empty() ? describeErrno("cannot create folder",
                                                           folder->destinationPath(), EIO)
                                           : reason);
        }
        if (copyToTemporary(folder, entry, nullptr, expected, outcome) == Attempt::Gone) {
            return std::nullopt;
        }
        return outcome;
    }
    struct stat st {};
    if (::fstatat(folder->sourceFd(), name, &st, 0) != 0) {
        if (errno == ENOENT) {
            return std::nullopt; // gone since it was listed
        }
        return failWith(
            describeErrno("cannot read", FolderPath::join(folder->sourcePath(), name), errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return std::nullopt; // no longer a file
    }
    outcome.size = st.st_size;
    if (entry.link) {
        struct stat link {};
        if (::fstatat(folder->sourceFd(), name, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode) && !LinkRule::mayFollow(link.st_uid, st.st_uid, euid_)) {
            const std::string path = FolderPath::join(folder->sourcePath(), name);
            return failWith(describe("cannot read", path, "link owned by another user"));
        }
    }
    // A copy waiting in the batch is looked at now (the progress moves on); it counts as
    // copied once it is in place.
    copyIfNewer(folder, entry, st, destinationOpen, expected, dst, outcome);
    return outcome;
}

void CopyRun::copyIfNewer(const std::shared_ptr<RunFolder>& folder, const Entry& entry,
                          const struct stat& st, bool destinationOpen,
                          const DestinationIdentity& expected, const struct stat& dst,
                          FileOutcome& outcome) {
    const char* name = entry.name.c_str();
    const auto failWith = [&](std::string reason) {
        outcome.failure =
            FileFailure{FolderPath::join(folder->sourcePath(), name), std::move(reason)};
    };
    std::string reason;
    if (expected.exists) {
        const int dir = folder->destinationFd();
        // Only a failure needs the path: an unchanged tree builds no string per file.
        const auto destPath = [&] { return FolderPath::join(folder->destinationPath(), name); };
        if (S_ISREG(dst.st_mode)) {
            if (!CopyDecision::needsCopy(stateOf(st), stateOf(dst), folder->granularity())) {
                return;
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
            return failWith(describe("cannot replace", destPath(), "a special file is in the way"));
        }
    } else if (!destinationOpen && !dryRun_ && !folder->openDestination(true, reason)) {
        // (A dry run makes no folder: the file would be copied into the one a run makes.)
        return failWith(reason.empty()
                            ? describeErrno("cannot create folder", folder->destinationPath(), EIO)
                            : reason);
    }
    if (dryRun_) {
        outcome.wouldCopy = true;
        outcome.path = FolderPath::join(folder->sourcePath(), name);
        outcome.destination = FolderPath::join(folder->destinationPath(), name);
        outcome.bytes = st.st_size;
        return;
    }
    copyToTemporary(folder, entry, &st, expected, outcome);
}

CopyRun::Attempt CopyRun::copyToTemporary(const std::shared_ptr<RunFolder>& folder,
                                          const Entry& entry, const struct stat* judged,
                                          const DestinationIdentity& expected,
                                          FileOutcome& outcome) {
    // A source rewritten while it was read is no copy of it: once more, then a failure.
    struct stat current {};
    if (judged != nullptr) {
        current = *judged;
    }
    const struct stat* compare = judged;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Attempt a = copyAttempt(folder, entry, compare, expected, outcome);
        if (a != Attempt::SourceChanged) {
            return a;
        }
        if (::fstatat(folder->sourceFd(), entry.name.c_str(), &current, 0) != 0 ||
            !S_ISREG(current.st_mode)) {
            break;
        }
        compare = &current;
    }
    const std::string sourcePath = FolderPath::join(folder->sourcePath(), entry.name);
    outcome.failure = FileFailure{
        sourcePath, describe("cannot copy", sourcePath, "source changed during the copy")};
    return Attempt::Failed;
}

CopyRun::Attempt CopyRun::copyAttempt(const std::shared_ptr<RunFolder>& folder, const Entry& entry,
                                      const struct stat* judged,
                                      const DestinationIdentity& expected, FileOutcome& outcome) {
    const char* name = entry.name.c_str();
    const std::string sourcePath = FolderPath::join(folder->sourcePath(), name);
    const std::string destPath = FolderPath::join(folder->destinationPath(), name);
    const auto fail = [&](const std::string& operation, const std::string& path, int err) {
        outcome.failure = FileFailure{sourcePath, describeErrno(operation, path, err)};
        return Attempt::Failed;
    };
    // O_NONBLOCK: should the entry have turned into a FIFO since it was listed, do not hang.
    // Unjudged (listed as a file, not a link), a link found there now is not followed: the
    // link rule was never asked about it.
    const int noFollow = judged == nullptr ? O_NOFOLLOW : 0;
    UniqueFd in(::openat(folder->sourceFd(), name,
                         O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | noFollow));
    if (!in) {
        if (judged == nullptr && errno == ENOENT) {
            return Attempt::Gone; // since it was listed
        }
        if (judged == nullptr && errno == ELOOP) {
            outcome.failure = FileFailure{
                sourcePath, describe("cannot read", sourcePath, "changed during the copy")};
            return Attempt::Failed;
        }
        return fail("cannot read", sourcePath, errno);
    }
    // The file opened must be the one judged (and, for a link, the target it was judged by).
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) {
        return fail("cannot read", sourcePath, errno);
    }
    if (judged == nullptr && !S_ISREG(st.st_mode)) {
        return Attempt::Gone; // no longer a file
    }
    outcome.size = st.st_size;
    if (judged != nullptr &&
        (st.st_dev != judged->st_dev || st.st_ino != judged->st_ino || !S_ISREG(st.st_mode))) {
        outcome.failure =
            FileFailure{sourcePath, describe("cannot read", sourcePath, "changed during the copy")};
        return Attempt::Failed;
    }
    DescriptorBudget::Slot descriptor;
    auto temp = makeTemporary(*folder, st.st_mode & 01777, !expected.exists, descriptor);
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
    // The kernel's copy is asked once per pair of file systems; a file whose blocks cover its
    // size has no hole to look for.
    const dev_t destinationDev = folder->destinationDev();
    FileOps::CopyHints hints;
    hints.kernelCopy = refusals_.copyRefused(st.st_dev, destinationDev)
                           ? FileOps::KernelCopy::Refused
                           : FileOps::KernelCopy::Try;
    hints.mayHaveHoles = st.st_blocks * 512 < st.st_size;
    const FileOps::KernelCopy asked = hints.kernelCopy;
    const auto stopOrGoOn = [&] {
        struct stat out {};
        if (::fstat(temp->fd(), &out) == 0) {
            // The disk starts on what is written while the next chunk is copied.
            ::sync_file_range(temp->fd(), counted, out.st_size - counted, SYNC_FILE_RANGE_WRITE);
            countWritten(out.st_size);
        }
        return stop_.load();
    };
    const auto copied = ops_.copyData(in.get(), temp->fd(), st.st_size, stopOrGoOn, &hints);
    if (hints.kernelCopy != asked) {
        refusals_.refuseCopy(st.st_dev, destinationDev);
    }
    if (copied && *copied >= kEarlyWriteback) {
        ::sync_file_range(temp->fd(), counted, 0, SYNC_FILE_RANGE_WRITE);
    }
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
    PendingCopy pending{folder,     std::move(*temp), entry.name,           expected,
                        st.st_mtim, FileOutcome{},    std::move(descriptor)};
    pending.outcome.seq = outcome.seq;
    pending.outcome.path = sourcePath;
    pending.outcome.destination = destPath;
    pending.outcome.looked = false; // already counted when the copy was made
    pending.outcome.bytes = *copied;
    durable_.add(std::move(pending));
    return Attempt::Copied;
}

std::expected<TempFile, int> CopyRun::makeTemporary(const RunFolder& folder, mode_t mode,
                                                    bool fresh,
                                                    DescriptorBudget::Slot& descriptor) {
    const dev_t dev = folder.destinationDev();
    if (fresh && !refusals_.unnamedRefused(dev)) {
        if (auto slot = unnamedBudget_.take()) {
            auto temp = TempFile::createUnnamed(folder.destinationFd(), mode, umask_);
            if (temp) {
                descriptor = std::move(slot);
                return temp;
            }
            if (temp.error() != EMFILE && temp.error() != ENFILE) {
                if (!TempFile::refusedUnnamed(temp.error())) {
                    return temp;
                }
                refusals_.refuseUnnamed(dev); // the named kind from now on
            }
            // Out of descriptors after all: this one gets a name, and closes once finished.
        }
    }
    return TempFile::create(folder.destinationFd(), pid_, tempCounter_, mode, umask_);
}

} // namespace tavelin
