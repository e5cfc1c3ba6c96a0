#pragma once

#include "core/util/LocalDateTime.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace tavelin {

// A moment in time, to the second: seconds since the epoch, UTC. What the task file stores;
// local time is made from it only to be shown.
struct Instant {
    std::int64_t seconds = 0;

    auto operator<=>(const Instant&) const = default;

    Instant addSeconds(std::int64_t s) const { return Instant{seconds + s}; }

    // The local wall-clock time of this moment (localtime_r).
    LocalDateTime local() const;
    // "dd.mm.yyyy hh:mm:ss" in local time.
    std::string display() const { return local().display(); }
    // ISO 8601 local time with its offset: "2026-12-12T12:41:49+01:00".
    std::string iso8601() const;

    // The moment a local wall-clock time names (mktime, daylight saving left to the zone): a
    // time in the spring gap lands after it, an autumn time that occurs twice is one of the two.
    static Instant fromLocal(const LocalDateTime& t);
};

} // namespace tavelin
