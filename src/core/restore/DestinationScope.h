#pragma once

#include <string>

namespace tavelin {

// Where a path inside a destination lies: the destination folder (the nearest folder at or
// above the path that holds a versions folder; without one, the path's own folder) and the
// path below it ("" for the whole destination).
struct DestinationScope {
    std::string base;
    std::string relative;

    static DestinationScope locate(const std::string& path);
};

} // namespace tavelin
