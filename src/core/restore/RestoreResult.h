#pragma once

#include "core/copy/FileFailure.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavelin {

// One file a restore put in place (or, in a dry run, would put): which copy, and where.
struct RestoredFile {
    std::string from; // the stored copy
    std::string to;   // where it is (would be) in the target
    std::int64_t bytes = 0;
    bool beside = false; // put beside a different file of the same name
};

struct RestoreResult {
    std::int64_t files = 0; // files with a copy to restore
    std::int64_t restored = 0;
    std::int64_t alreadyThere = 0;
    std::int64_t beside = 0;
    std::int64_t bytes = 0;
    std::vector<RestoredFile> placed;
    // Below the destination: files with no copy from before the time asked for.
    std::vector<std::string> noCopyBefore;
    std::vector<FileFailure> failures;
    bool stopped = false;

    bool succeeded() const { return failures.empty() && !stopped; }
};

} // namespace tavelin
