#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tavelin {

// Where a file system cannot replace a name in one step, the old file is first put aside
// under this name in its own folder, the new one takes the free name, and the old one is
// removed. The name keeps the original, so a run that finds an aside copy whose name is
// missing (a run killed in between) can put it back:
// ".tvl~" + 8 hex digits of the writing process + 8 of a counter + "." + the original name.
class AsideName {
  public:
    // None when the original is too long to fit beside the prefix (NAME_MAX).
    static std::optional<std::string> make(pid_t pid, std::uint32_t counter,
                                           std::string_view original);
    // The original name of an aside copy; none for any other name.
    static std::optional<std::string_view> originalOf(std::string_view name);
};

} // namespace tavelin
