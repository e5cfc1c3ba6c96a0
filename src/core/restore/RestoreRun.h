#pragma once

#include "core/restore/KeptCopy.h"
#include "core/restore/RestoreResult.h"
#include "core/util/Error.h"

#include <string>
#include <vector>

namespace tavelin {

class FileOps;
class RunObserver;

// Puts chosen copies back into a target folder, each at its path below the destination it was
// copied into. Never destroys: a file already there with the same content is left alone, a
// different one stays and the restored copy goes beside it (RestoredName). Writes as the copy
// run does: target folders opened one level at a time without following links (made with the
// permission bits of the destination folder they mirror), each file into a temporary that is
// flushed before it is renamed into place under a name that must still be free. Several files
// are written at once; the result lists them in the order they were asked for. Stops between
// files when the observer asks, leaving no partial file.
class RestoreRun {
  public:
    RestoreRun(FileOps& ops, RunObserver* observer) : ops_(ops), observer_(observer) {}

    // Fails as a whole only when the target folder cannot be used at all.
    Result<RestoreResult> run(const std::vector<KeptCopy>& chosen,
                              const std::string& destinationBase, const std::string& target,
                              bool dryRun);

  private:
    FileOps& ops_;
    RunObserver* observer_;
};

} // namespace tavelin
