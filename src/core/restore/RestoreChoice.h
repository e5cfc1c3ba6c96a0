#pragma once

#include "core/restore/KeptCopy.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavelin {

// Which copy of each file a restore takes. As of a time: the newest copy (current or kept)
// whose modification time is at or before it, i.e. the file as it was at the source then, as
// far as the backups caught it. Without a time: the current copy, or for a file whose current
// copy is gone, its newest kept version.
struct RestoreChoice {
    std::vector<KeptCopy> chosen;
    // Files that have no copy from before the time.
    std::vector<std::string> noCopyBefore;

    // `copies` as VersionCatalog lists them (by path); `asOf` in seconds since the epoch.
    static RestoreChoice choose(const std::vector<KeptCopy>& copies,
                                std::optional<std::int64_t> asOf);
};

} // namespace tavelin
