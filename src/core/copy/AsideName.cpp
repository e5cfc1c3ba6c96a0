/*
 * Builds and recognises the names under which a file is put aside: the temporary name, a dot, then
 * the original name.
 */
#include "core/copy/AsideName.h"

#include "core/copy/TempName.h"

#include <climits>
#include <cstdio>

namespace tavelin {

namespace {
constexpr std::string_view kPrefix = ".tvl~";
constexpr std::size_t kHexDigits = 16;
// The offset where the original starts: 5 prefix characters plus 16 hex digits plus the dot gives
// 22.
constexpr std::size_t kOriginalAt = kPrefix.size() + kHexDigits + 1;

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
} // namespace

std::optional<std::string> AsideName::make(pid_t pid, std::uint32_t counter,
                                           std::string_view original) {
    // An empty original is refused, and so is one that would push the whole name past NAME_MAX.
    if (original.empty() || kOriginalAt + original.size() > NAME_MAX) {
        return std::nullopt;
    }
    std::string name = TempName::make(pid, counter);
    name += '.';
    name += original;
    return name;
}

std::optional<std::string_view> AsideName::originalOf(std::string_view name) {
    // At least one character must follow the dot at offset 21.
    if (name.size() <= kOriginalAt || !name.starts_with(kPrefix) || name[kOriginalAt - 1] != '.') {
        return std::nullopt;
    }
    // The 16 characters between the prefix and the dot must be lowercase hex digits; uppercase
    // ones are refused.
    for (std::size_t i = kPrefix.size(); i < kOriginalAt - 1; ++i) {
        if (!isHex(name[i])) {
            return std::nullopt;
        }
    }
    const std::string_view original = name.substr(kOriginalAt);
    // "." and ".." are refused, so a name put back can never be the folder itself or its parent.
    if (original == "." || original == "..") {
        return std::nullopt;
    }
    return original;
}

} // namespace tavelin
