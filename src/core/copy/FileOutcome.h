#pragma once

#include "core/copy/FileFailure.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavelin {

// What became of one file the walk listed, on its way back to the walking thread. `seq` is the
// file's place in the walk's order.
struct FileOutcome {
    std::uint64_t seq = 0;
    bool looked = true;
    bool copied = false;
    bool wouldCopy = false; // a dry run's decision, for the source file at `path`
    std::string path;
    // Where the copy landed (or would land) and where the file it replaced was kept.
    std::string destination;
    std::string keptVersion;
    std::int64_t bytes = 0;
    std::int64_t size = 0; // of the source, as looked at
    std::optional<FileFailure> failure;
};

} // namespace tavelin
