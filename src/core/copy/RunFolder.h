#pragma once

#include "core/util/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace tavelin {

class FileOps;

// One source folder of a run and its destination, shared by the batches of its files. The
// destination folder (and its folder of kept versions) is opened, or made, by whichever thread
// needs it first: below the base relative to its parent and never through a link.
//
// Locking: the folder owns one mutex, for the lazy opening. What the walk gives on creation
// never changes. What opening finds is written once under the mutex and read without it by a
// thread that saw openDestination() (or openVersions()) succeed: it never changes afterwards.
class RunFolder {
  public:
    // What opening needs from the run: the same for all of its folders, and outliving them.
    struct Opening {
        FileOps& ops;
        uid_t user;       // whose links on the way to the base may be followed
        pid_t pid;        // whose temporaries are not stale
        bool removeStale; // stale temporaries go (not in a dry run)
        // Replaces step aside (a share whose rename over a name is two steps): aside copies a
        // killed run left are put back.
        bool asideCopies = false;
    };

    // The walking thread makes it, on entering the folder; `sourceFd` is duplicated.
    RunFolder(const Opening& opening, std::shared_ptr<RunFolder> parent, int sourceFd,
              std::string sourcePath, std::string destinationPath, std::string relative);
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Opens (with `create`, makes) the destination folder; `reason` tells why it cannot be
    // used, and stays empty when the folder is just absent. Any thread.
    bool openDestination(bool create, std::string& reason);
    // The folder of kept versions that mirrors this one, opened (and made) level by level,
    // never through a link. 0 or an errno value (KeptVersions::kFolderIsLink for a link). Any
    // thread, once the destination is open.
    int openVersions();

    // Given on creation: any thread.
    int sourceFd() const { return sourceFd_.get(); }
    const std::string& sourcePath() const { return sourcePath_; }
    const std::string& destinationPath() const { return destinationPath_; }
    const std::string& relative() const { return relative_; } // below the base
    const std::string& name() const { return name_; }         // below the parent's destination
    // Found by opening: only after openDestination() (openVersions()) succeeded.
    int destinationFd() const { return destinationFd_.get(); }
    dev_t destinationDev() const { return destinationDev_; }
    std::int64_t granularity() const { return granularity_; }
    int versionsFd() const { return versionsFd_.get(); }
    // The run made the destination folder: no name in it was taken then, so a fresh copy need
    // not look (the placement still finds a name taken since).
    bool madeByRun() const { return madeByRun_; }

  private:
    // The destination folder of the run's base (a link followed under the link rule) or of a
    // sub-folder (never through a link); on failure `unusable_` says why, unless it is absent.
    UniqueFd openBase(bool create, mode_t mode, bool& created);
    UniqueFd openSub(bool create, mode_t mode, bool& created);

    // Given on creation; never changed.
    const Opening& opening_;
    const std::shared_ptr<RunFolder> parent_;
    const std::string name_; // empty for the base
    const UniqueFd sourceFd_;
    const std::string sourcePath_;
    const std::string destinationPath_;
    const std::string relative_;
    const mode_t sourceMode_;

    // Guarded by mutex_ while being found; written once, then read-only (see above).
    std::mutex mutex_;
    UniqueFd destinationFd_;
    dev_t destinationDev_ = 0;
    bool looked_ = false;
    std::string unusable_;  // why the destination folder cannot take files, once known
    UniqueFd versionsFd_;   // its folder of kept versions, once made
    int versionsError_ = 0; // why that folder cannot be used, once known
    std::int64_t granularity_ = 1'000'000'000;
    bool madeByRun_ = false;
};

} // namespace tavelin
