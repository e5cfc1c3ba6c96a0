#pragma once

#include <cstdint>

namespace tavelin {

// What a survey found: the files a run looks at, the sub-folders it enters, their byte total.
struct SurveyTotals {
    std::int64_t totalFiles = 0;
    std::int64_t totalFolders = 0;
    std::int64_t totalSize = 0;
    // Left out by the selection's exclusions: files that would have counted, folders that
    // would have been entered (nothing below them is looked at).
    std::int64_t excludedFiles = 0;
    std::int64_t excludedFolders = 0;

    bool operator==(const SurveyTotals&) const = default;
};

} // namespace tavelin
