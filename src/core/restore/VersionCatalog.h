#pragma once

#include "core/restore/KeptCopy.h"
#include "core/util/Error.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

// The copies a destination holds of each file: the current ones and the kept versions, read
// from the versions folder's record (VersionRecord) and, for versions kept by builds that
// wrote no record, from their names and their change time. Reads only; links are not entered.
class VersionCatalog {
  public:
    // Every copy of the file or folder `relative` below the destination `base` ("" for all):
    // ordered by path, each path's current copy first, then its kept versions, newest first.
    // A file that is only among the versions is listed too.
    static Result<std::vector<KeptCopy>> list(const std::string& base, const std::string& relative);

    // The original name of a kept version's name ("report 2026-12-11 101500 (2).txt" gives
    // "report.txt"); the name itself when it has no time stamp.
    static std::string originalName(std::string_view versionName);
};

} // namespace tavelin
