#pragma once

#include "core/copy/ExclusionPattern.h"
#include "core/util/Error.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

// What a run leaves out: ";"-separated patterns (blanks around each ignored). A pattern
// without "/" matches a file or folder name at any depth; one with a "/" inside (or at its
// start) is matched against the path below the source root; a trailing "/" matches folders
// only ("node_modules/", "photos/raw/", "**/cache/"). Letters compare without regard to case.
// A folder left out is not entered, so nothing below it is looked at.
class ExclusionRules {
  public:
    // No exclusions.
    ExclusionRules() = default;

    // Refused, naming the pattern and why, when a pattern can never name an entry.
    static Result<ExclusionRules> parse(std::string_view text);

    bool empty() const { return names_.empty() && paths_.empty(); }

    // `folder`: the entry's folder below the source root ("" at the root), "/" between levels.
    bool excludes(std::string_view folder, std::string_view name, bool isFolder) const;
    // The same for a path below the source root.
    bool excludesPath(std::string_view relative, bool isFolder) const;
    // A file at `relative` is left out by itself or by a folder above it (which a walk would not
    // have entered).
    bool leavesOutFile(std::string_view relative) const;

  private:
    // `folder` empty for name patterns; `lowered`: folder/name lowered, when ASCII (else null).
    static bool matchesAny(const std::vector<ExclusionPattern>& patterns, std::string_view folder,
                           std::string_view name, const std::string_view* lowered, bool isFolder,
                           bool noExtension);

    std::vector<ExclusionPattern> names_;
    std::vector<ExclusionPattern> paths_;
    // Some path pattern can match a file (not all are folders only).
    bool pathsForFiles_ = false;
};

} // namespace tavelin
