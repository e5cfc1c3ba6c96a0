/*
 * Converts between stored epoch seconds and local wall-clock time through the C library's zone
 * handling: localtime_r splits a moment into fields, and mktime folds fields back into a moment.
 */
#include "core/util/Instant.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tavelin {

LocalDateTime Instant::local() const {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return LocalDateTime{.year = tm.tm_year + 1900,
                         .month = tm.tm_mon + 1,
                         .day = tm.tm_mday,
                         .hour = tm.tm_hour,
                         .minute = tm.tm_min,
                         .second = tm.tm_sec};
}

std::string Instant::iso8601() const {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_gmtoff is the offset east of UTC in seconds, with daylight saving included. Its size in
    // whole minutes gives the hours and minutes printed: -16200 gives 270 minutes, printed as
    // "-04:30".
    const long offset = tm.tm_gmtoff;
    const int minutes = static_cast<int>(std::labs(offset) / 60);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return buf;
}

Instant Instant::fromLocal(const LocalDateTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // -1 lets mktime decide from the zone whether daylight saving applies at that time, instead of
    // taking the field as given.
    tm.tm_isdst = -1;
    return Instant{static_cast<std::int64_t>(std::mktime(&tm))};
}

} // namespace tavelin
