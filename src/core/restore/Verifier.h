#pragma once

#include "core/copy/PathRules.h"
#include "core/copy/Selection.h"
#include "core/restore/VerifyResult.h"
#include "core/util/Error.h"

namespace tavelin {

class FileOps;
class RunObserver;
class Volumes;

// Reads every matching source file whose destination copy the copy rule calls up to date
// (same size and time) and compares their bytes: a copy can rot on its disk while its size and
// time stay. With `repair`, a copy that differs is replaced by the source through a flushed
// temporary, the differing one kept as a version when the selection keeps versions.
// `observer` hears the bytes read (bytesWritten) and each file (fileDone), and may stop it.
class Verifier {
  public:
    Verifier(const Volumes& volumes, FileOps& ops)
        : volumes_(volumes), rules_(volumes), ops_(ops) {}

    // Fails as a whole only when the source cannot be walked or the destination resolved.
    Result<VerifyResult> verify(const Selection& selection, RunObserver* observer,
                                bool repair) const;

    // The folder the source's files are copied into (a drive root gets the source's name).
    Result<std::string> destinationBase(const Selection& selection) const;

  private:
    // A typed network destination becomes the folder where its share is mounted.
    Result<Selection> resolve(const Selection& selection) const;

    const Volumes& volumes_;
    PathRules rules_;
    FileOps& ops_;
};

} // namespace tavelin
