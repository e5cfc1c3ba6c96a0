#pragma once

#include "core/copy/RunProgress.h"
#include "core/copy/TempFile.h"
#include "core/restore/KeptCopy.h"
#include "core/restore/RestoreResult.h"
#include "core/util/Error.h"
#include "core/util/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavelin {

class FileOps;
class RunObserver;

// The state of one restore while its files are put back (RestoreRun): the target folders opened
// so far, the finished temporaries waiting for their flush and rename, and the result.
class RestoreWriter {
  public:
    RestoreWriter(FileOps& ops, RunObserver* observer, const std::string& destinationBase,
                  const std::string& target, bool dryRun);

    // Opens (makes, unless a dry run) the target folder; fails when it cannot be used at all.
    Result<void> openTarget();
    // Puts one copy back (or, in a dry run, says where it would go); its temporary may wait
    // for the batch's flush.
    void restore(const KeptCopy& copy);
    // Places what waits, then makes the renames durable.
    void finish();
    // The observer asked to stop (asked between files and between chunks of a large one).
    bool stopRequested();
    // Tells the observer one more file has been handled.
    void fileDone();

    RestoreResult& result() { return result_; }

  private:
    // One target folder, open (or known to be missing in a dry run, or unusable).
    struct Folder {
        std::shared_ptr<UniqueFd> fd; // shared with the temporaries written into it
        dev_t dev = 0;
        bool missing = false; // a dry run: it would be made
        std::string unusable;
    };

    struct Pending {
        std::shared_ptr<UniqueFd> dir;
        dev_t dev = 0;
        TempFile temp;
        std::string name;
        KeptCopy copy;
        std::string to;
        bool beside = false;
    };

    Folder& folderFor(const std::string& relative);

    // One level below an open folder, never through a link; made as the copy run makes its
    // folders (the mirrored folder's permission bits, the owner always able to write).
    void open(const Folder& parent, const std::string& relative, const std::string& path,
              Folder& folder);

    // The first beside name that is free; empty when one of them already holds these bytes.
    std::string freeBesideName(const Folder& folder, const std::string& name, const KeptCopy& copy);

    void wouldPlace(const KeptCopy& copy, const std::string& to, bool beside);

    void write(Folder& folder, const std::string& name, const KeptCopy& copy, const std::string& to,
               bool beside);

    void placePending();

    void place(Pending& p);

    void placed(const Pending& p, const std::string& where);

    FileOps& ops_;
    RunObserver* observer_;
    std::string destinationBase_;
    std::string target_;
    bool dryRun_;
    std::atomic<std::uint32_t> counter_;
    std::map<std::string, Folder> folders_;
    std::vector<Pending> pending_;
    std::int64_t pendingBytes_ = 0;
    std::map<dev_t, std::shared_ptr<UniqueFd>> written_;
    RunProgress progress_;
    RestoreResult result_;
};

} // namespace tavelin
