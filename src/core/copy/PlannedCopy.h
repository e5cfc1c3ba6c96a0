#pragma once

#include <cstdint>
#include <string>

namespace tavelin {

// A file a dry run would copy: where it comes from, where it would land, and its size.
struct PlannedCopy {
    std::string source;
    std::string destination;
    std::int64_t bytes = 0;

    bool operator==(const PlannedCopy&) const = default;
};

} // namespace tavelin
