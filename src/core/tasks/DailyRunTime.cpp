#include "core/tasks/DailyRunTime.h"

namespace tavelin {

namespace {

int twoDigits(const std::string& s, std::size_t at) {
    if (s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') {
        return -1;
    }
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// The earliest moment whose local time is `t`, if the zone has one. mktime alone picks either of
// two moments when the autumn change repeats an hour, and invents one inside the spring gap.
std::optional<Instant> earliestShowing(const LocalDateTime& t) {
    const Instant guess = Instant::fromLocal(t);
    // Zone offsets change by at most an hour; half-hour steps cover the half-hour zones too.
    for (int k = -2; k <= 2; ++k) {
        const Instant candidate = guess.addSeconds(k * 1800);
        if (candidate.local() == t) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<DailyRunTime> DailyRunTime::parse(const std::string& text) {
    if (text.size() != 5 || text[2] != ':') {
        return std::nullopt;
    }
    const int hour = twoDigits(text, 0);
    const int minute = twoDigits(text, 3);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return std::nullopt;
    }
    return DailyRunTime(hour, minute);
}

Instant DailyRunTime::on(const LocalDateTime& day) const {
    const LocalDateTime wanted{day.year, day.month, day.day, hour_, minute_, 0};
    // Inside a spring gap no moment shows the time: the first minute the clock shows after it.
    for (int minutes = 0; minutes < 24 * 60; ++minutes) {
        if (const auto moment = earliestShowing(wanted.addMinutes(minutes))) {
            return *moment;
        }
    }
    return Instant::fromLocal(wanted);
}

} // namespace tavelin
