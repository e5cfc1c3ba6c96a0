#pragma once

#include "core/copy/DescriptorBudget.h"
#include "core/copy/DestinationIdentity.h"
#include "core/copy/DurableBatch.h"
#include "core/copy/FileOutcome.h"
#include "core/copy/FolderWalkVisitor.h"
#include "core/copy/KernelRefusals.h"
#include "core/copy/OutcomeMailbox.h"
#include "core/copy/RunFolder.h"
#include "core/copy/RunMode.h"
#include "core/copy/RunResult.h"
#include "core/copy/TemporaryPlacement.h"
#include "core/copy/VersionRecordLog.h"
#include "core/platform/FileSystemTraits.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace tavelin {

class FileOps;
class FileWorkers;
class RatePacer;
class RunObserver;

// The state of one copy run while the walk goes on. The walk (and every observer call) stays on
// the calling thread; the per-file work (judge, copy to a temporary) runs on the workers.
// Finished temporaries wait in the durable batch, which flushes and places them on a thread of
// its own; outcomes come back to the walking thread through the mailbox, in the walk's order.
// A new one for every run, so runs never share anything.
//
// Three threads touch a run: the walking thread (the visitor calls, finish()), the workers
// (copyBatch and below) and the flushing thread (inside DurableBatch). The fields below are
// grouped by who may touch them; the units with a lock each own theirs.
class CopyRun final : public FolderWalkVisitor {
  public:
    // `keepVersionsDays`: -1 keeps no replaced versions; 0 keeps them all; N above 0 keeps them
    // and removes those kept more than N days ago at the end. `traits`: what the destination's
    // file system keeps (a share: names it refuses, case, a replace in two steps).
    CopyRun(FileOps& ops, std::string destinationBase, RunObserver* observer, RunResult& result,
            FileWorkers& workers, RunMode mode = RunMode::Copy, int keepVersionsDays = -1,
            FileSystemTraits traits = {});
    ~CopyRun() override;
    CopyRun(const CopyRun&) = delete;
    CopyRun& operator=(const CopyRun&) = delete;

    void enterFolder(int fd, const std::string& path, const std::string& relative) override;
    void subfoldersListed(const std::vector<std::string>& names) override;
    void folderListed() override;
    void leaveFolder() override;
    void subfolder() override;
    void file(const char* name, bool link) override;
    void failure(const std::string& path, const std::string& reason) override;
    bool stopRequested() override;

    // Waits for the files still being copied, puts the last of them in place, makes it all
    // durable and completes the result.
    void finish();
    // No survey came first: the result's totals are added up from what the walk looks at.
    void countTotals() { countTotals_ = true; }
    // Holds the run's writes back as the pacer says: its rate, its disks' quiet (set before
    // the walk).
    void paceWith(RatePacer* pacer) { pacer_ = pacer; }
    // The run was asked to stop (safe from any thread).
    bool stopping() const { return stop_.load(); }

  private:
    struct Entry {
        std::string name;
        bool link = false;
        std::string refused; // why the destination cannot take it under its name
    };

    void submitBatch();
    // What the destination refuses of the current folder's names: each such entry gets why.
    void refuseNames();
    void refuse(Entry& entry, const std::string& why) const;
    std::string caseClash(const std::string& other) const;
    void copyBatch(const std::shared_ptr<RunFolder>& folder, const std::vector<Entry>& entries,
                   std::uint64_t firstSeq);
    // Judges one file and copies it to a temporary when needed; a copy waits in the batch.
    std::optional<FileOutcome> copyOneFile(const std::shared_ptr<RunFolder>& folder,
                                           const Entry& entry, std::uint64_t seq);
    // Decides on a file whose destination `dst` (when `expected.exists`) was looked at.
    void copyIfNewer(const std::shared_ptr<RunFolder>& folder, const Entry& entry,
                     const struct stat& st, bool destinationOpen,
                     const DestinationIdentity& expected, const struct stat& dst,
                     FileOutcome& outcome);
    // Gone: the source is no longer there (or no longer a file) and is not counted.
    enum class Attempt { Copied, SourceChanged, Failed, Gone };
    // `judged`: the source as the decision saw it; null for a fresh copy, judged by what opens.
    Attempt copyToTemporary(const std::shared_ptr<RunFolder>& folder, const Entry& entry,
                            const struct stat* judged, const DestinationIdentity& expected,
                            FileOutcome& outcome);
    Attempt copyAttempt(const std::shared_ptr<RunFolder>& folder, const Entry& entry,
                        const struct stat* judged, const DestinationIdentity& expected,
                        FileOutcome& outcome);
    // The temporary for a copy into `folder`: without a name for a fresh copy where the file
    // system has such files and the run may hold one more open (`descriptor` then holds its
    // share of the budget), else a named one.
    std::expected<TempFile, int> makeTemporary(const RunFolder& folder, mode_t mode, bool fresh,
                                               DescriptorBudget::Slot& descriptor);
    // Hands finished files to the counters and the observer (walking thread only).
    void deliver();
    void reportBytesWritten();

    // Given before the walk (the pacer too), then only read: any thread.
    FileOps& ops_;
    const std::string destinationBase_;
    RunObserver* const observer_;
    FileWorkers& workers_;
    const pid_t pid_;
    const uid_t euid_;
    const mode_t umask_;
    const bool dryRun_;
    const int keepVersionsDays_;
    const FileSystemTraits traits_;
    RatePacer* pacer_ = nullptr;
    const RunFolder::Opening opening_;

    // Any thread, lock-free.
    std::atomic<std::uint32_t> tempCounter_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> bytesWritten_{0}; // into temporaries so far (workers add)

    // Any thread; each owns its lock or needs none.
    KernelRefusals refusals_;
    DescriptorBudget unnamedBudget_;

    // Units that own their locks (each says which thread may call what).
    OutcomeMailbox mailbox_;
    VersionRecordLog record_;
    TemporaryPlacement placement_;
    DurableBatch durable_;

    // The walking thread only.
    RunResult& result_;
    bool countTotals_ = false;
    std::vector<std::shared_ptr<RunFolder>> folders_; // entered and not yet left
    // Per entered folder: why the destination cannot take its files (a refused folder name).
    std::vector<std::string> refusedFolders_;
    // Per entered folder: its sub-folders that a destination ignoring case would take for
    // another of its names, each with why (filled only where case is ignored).
    std::vector<std::map<std::string, std::string>> clashingSubfolders_;
    std::shared_ptr<RunFolder> base_;
    std::vector<Entry> batch_; // names of the current folder not yet handed to the workers
    bool folderHadFiles_ = false;
    std::uint64_t batchSeq_ = 0;
    std::uint64_t nextSeq_ = 0;
    std::vector<FileOutcome> delivering_;
    std::int64_t bytesReported_ = 0; // what the observer last heard of bytesWritten_
};

} // namespace tavelin
