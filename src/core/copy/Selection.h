#pragma once

#include <cstdint>
#include <string>

namespace tavelin {

// What a run copies: the window's selection, or a task's stored one.
struct Selection {
    std::string sourceRoot;
    std::string destinationRoot;
    std::string pattern = "*.*";
    bool subfolders = false;
    // The destination is a typed (network) path, taken as typed.
    bool typedDestination = false;
    // Replaced destination files are kept (KeptVersions) rather than lost; with versionsDays
    // above 0, versions kept longer ago than that are removed at the end of a run.
    bool keepVersions = false;
    int versionsDays = 0;
    // Bytes written per second at most (RatePacer); 0: no limit.
    std::int64_t limitRate = 0;
    // The login for a typed network destination whose server asks for one (may be empty).
    std::string credentialsFile{};
    // What the run leaves out (ExclusionRules): ";"-separated patterns, empty for nothing.
    std::string exclude = {};
};

} // namespace tavelin
