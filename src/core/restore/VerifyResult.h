#pragma once

#include "core/copy/FileFailure.h"

#include <cstdint>
#include <vector>

namespace tavelin {

struct VerifyResult {
    std::int64_t files = 0;    // matching source files looked at
    std::int64_t compared = 0; // with an up-to-date copy, read and compared
    std::int64_t equal = 0;
    std::int64_t notCompared = 0; // no copy the copy rule calls up to date
    std::int64_t repaired = 0;
    std::int64_t bytesRead = 0; // from both sides
    // Each copy that differs from its source ("differs from its source").
    std::vector<FileFailure> differences;
    // Files that could not be read (either side), and repairs that failed.
    std::vector<FileFailure> failures;
    bool stopped = false;

    bool allEqual() const { return differences.empty() && failures.empty() && !stopped; }
};

} // namespace tavelin
