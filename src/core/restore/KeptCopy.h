#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tavelin {

// One copy of a file that a destination holds: the current copy in place, or a kept version.
struct KeptCopy {
    std::string path; // where the file lies below the destination
    bool current = false;
    struct timespec modified {};      // the source's time the copy carries
    std::optional<std::int64_t> kept; // when it was replaced (UTC seconds); none when current
    std::int64_t size = 0;
    std::string stored; // the absolute path of the copy itself
    mode_t mode = 0644;
    // Orders kept versions of one time: the later kept, the higher (the record's line number,
    // else the change time in nanoseconds).
    std::int64_t sequence = 0;
};

} // namespace tavelin
