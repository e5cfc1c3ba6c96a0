#pragma once

#include "core/copy/TempFile.h"
#include "core/restore/KeptCopy.h"
#include "core/restore/RestoreResult.h"
#include "core/util/Error.h"
#include "core/util/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavelin {

class FileOps;
class RunObserver;

// The state of one restore while its files are put back (RestoreRun). The driving thread opens
// the target folders and talks to the observer; the workers write each file into a temporary
// (restore()), the finished ones waiting for one flush of the lot before their renames
// (placeReady(), finish()). Every file's outcome has a place of its own, so the result lists
// them in the order they were asked for whichever worker did them.
class RestoreWriter {
  public:
    // One target folder, open (or known to be missing in a dry run, or unusable).
    struct Folder {
        std::shared_ptr<UniqueFd> fd; // shared with the work and the temporaries written into it
        dev_t dev = 0;
        bool missing = false; // a dry run: it would be made
        bool made = false;    // made by this restore: nothing was there to look at
        std::string unusable;
    };

    // The folder of the stored copy a worker read last, kept open for the next copy of its
    // batch (most lie in one folder).
    struct StoredFolder {
        std::string path;
        UniqueFd fd;
    };

    RestoreWriter(FileOps& ops, RunObserver* observer, const std::string& destinationBase,
                  const std::string& target, bool dryRun, std::size_t files);

    // Opens (makes, unless a dry run) the target folder; fails when it cannot be used at all.
    Result<void> openTarget();
    // The folder a copy goes into, opened (made) one level at a time from the target. Only the
    // driving thread calls it; it keeps open only the folders above the one asked for.
    Folder folderFor(const std::string& relative);
    // Puts the copy `index` back into `folder` (or, in a dry run, says where it would go); its
    // temporary waits for the batch's flush. Any worker calls it.
    void restore(std::size_t index, const KeptCopy& copy, const Folder& folder,
                 StoredFolder& stored);

    // On the driving thread: asks the observer whether to stop and tells it the progress.
    // True once a stop was asked for.
    bool poll();
    // True once a stop was asked for; any thread.
    bool stopping() const { return stop_.load(std::memory_order_relaxed); }
    // On the driving thread: flushes and places what waits when enough does.
    void placeReady();
    // On the driving thread, once the workers are done: places what waits, makes the renames
    // durable and gives the result, its lists in the order the copies were asked for.
    RestoreResult finish(const std::vector<KeptCopy>& chosen);

  private:
    // What became of one copy asked for.
    struct Outcome {
        std::optional<RestoredFile> placed;
        bool alreadyThere = false;
        std::optional<FileFailure> failure;
    };

    struct Pending {
        std::size_t index = 0;
        std::shared_ptr<UniqueFd> dir;
        dev_t dev = 0;
        TempFile temp;
        std::string name;
        std::string to;
        std::string stored;
        std::int64_t size = 0;
        std::time_t modified = 0;
        bool beside = false;
    };

    // One level below an open folder, never through a link; made as the copy run makes its
    // folders (the mirrored folder's permission bits, the owner always able to write).
    void open(const Folder& parent, const std::string& relative, const std::string& path,
              Folder& folder);

    // The first beside name that is free; empty when one of them already holds these bytes.
    std::string freeBesideName(const Folder& folder, const std::string& name, const KeptCopy& copy);

    void wouldPlace(Outcome& out, const KeptCopy& copy, const std::string& to, bool beside);

    void write(std::size_t index, const Folder& folder, const std::string& name,
               const KeptCopy& copy, const std::string& to, bool beside, StoredFolder& stored);

    void placeBatch(std::vector<Pending> batch);

    void place(Pending& p);

    FileOps& ops_;
    RunObserver* observer_;
    std::string destinationBase_;
    std::string target_;
    bool dryRun_;
    pid_t pid_;
    mode_t umask_;
    std::atomic<std::uint32_t> counter_;
    std::atomic<bool> stop_{false};
    // The driving thread's: the folders above the one worked in now.
    std::map<std::string, Folder> folders_;
    std::map<dev_t, std::shared_ptr<UniqueFd>> written_;
    std::vector<FileFailure> runFailures_;
    // One slot per copy asked for; a slot is written by the worker that has its file, then
    // (for a written file) by the placing thread after the hand-over through pending_.
    std::vector<Outcome> outcomes_;
    std::mutex pendingMutex_;
    std::vector<Pending> pending_;
    std::int64_t pendingBytes_ = 0;
    std::vector<const UniqueFd*> pendingFolders_;
    // Progress, counted by the workers and told by the driving thread.
    std::atomic<std::int64_t> looked_{0};
    std::atomic<std::int64_t> writtenFiles_{0};
    std::atomic<std::int64_t> writtenBytes_{0};
    std::int64_t told_ = -1;
};

} // namespace tavelin
