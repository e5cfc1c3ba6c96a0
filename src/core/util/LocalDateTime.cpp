/*
 * Calendar arithmetic and fixed-width text for a wall-clock time with no zone attached. Arithmetic
 * goes through seconds since 1970 on std::chrono's calendar, with the fields treated as UTC, so no
 * daylight-saving shift can enter. Text is written with snprintf, read back with sscanf, then
 * checked field by field.
 */
#include "core/util/LocalDateTime.h"

#include <chrono>
#include <cstdio>

namespace tavelin {

namespace {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

std::chrono::year_month_day dateOf(const LocalDateTime& t) {
    return std::chrono::year{t.year} / t.month / t.day;
}

// year_month_day::ok() rejects dates the calendar lacks, such as 31 April or 29 February in a
// non-leap year.
bool valid(const LocalDateTime& t) {
    return dateOf(t).ok() && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           t.second >= 0 && t.second <= 59;
}

std::optional<LocalDateTime> checked(LocalDateTime t) {
    if (!valid(t)) {
        return std::nullopt;
    }
    return t;
}

} // namespace

// The fields are counted as if they were UTC: 1970-01-02 00:00:00 gives 86400, whatever the local
// zone is.
std::int64_t LocalDateTime::toEpochSeconds() const {
    const sys_seconds at = sys_days(dateOf(*this)) + std::chrono::hours(hour) +
                           std::chrono::minutes(minute) + seconds(second);
    return at.time_since_epoch().count();
}

LocalDateTime LocalDateTime::fromEpochSeconds(std::int64_t s) {
    const sys_seconds at{seconds(s)};
    // floor, not a cast: a time before 1970 lies in the day that began before it.
    const sys_days day = std::chrono::floor<days>(at);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(at - day);
    return LocalDateTime{
        .year = static_cast<int>(date.year()),
        .month = static_cast<int>(static_cast<unsigned>(date.month())),
        .day = static_cast<int>(static_cast<unsigned>(date.day())),
        .hour = static_cast<int>(time.hours().count()),
        .minute = static_cast<int>(time.minutes().count()),
        .second = static_cast<int>(time.seconds().count()),
    };
}

// The round trip through epoch seconds carries over fields: 23:59:30 on 31.12 plus 45 seconds
// becomes 00:00:15 on 1.1 of the next year.
LocalDateTime LocalDateTime::addSeconds(std::int64_t count) const {
    return fromEpochSeconds(toEpochSeconds() + count);
}

LocalDateTime LocalDateTime::addMinutes(std::int64_t minutes) const {
    return addSeconds(minutes * 60);
}

std::string LocalDateTime::display() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", day, month, year, hour, minute,
                  second);
    return buf;
}

std::string LocalDateTime::storage() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return buf;
}

std::string LocalDateTime::clockText() const {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", hour, minute);
    return buf;
}

std::string LocalDateTime::hourText() const {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02d", hour);
    return buf;
}

std::optional<LocalDateTime> LocalDateTime::parseStorage(const std::string& text) {
    LocalDateTime t;
    int consumed = 0;
    // Both the length check and %n equal to 19 are needed: sscanf stops at the last field, so
    // without them trailing text or narrower fields could slip through.
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &t.year, &t.month, &t.day, &t.hour,
                    &t.minute, &t.second, &consumed) != 6 ||
        consumed != 19) {
        return std::nullopt;
    }
    // Digits that scan but name no time, such as "2026-02-30 10:00:00", are refused here.
    return checked(t);
}

std::optional<LocalDateTime> LocalDateTime::parseDisplay(const std::string& text) {
    LocalDateTime t;
    int consumed = 0;
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%n", &t.day, &t.month, &t.year, &t.hour,
                    &t.minute, &t.second, &consumed) != 6 ||
        consumed != 19) {
        return std::nullopt;
    }
    return checked(t);
}

} // namespace tavelin
