/*
 * Maps update-rate texts to task intervals and back, and decides whether a minute rate fires at a
 * clock reading. updateRates lists the box rows. intervalFor and isRunMinute match exact texts,
 * including the two spaces in "1  hrs" and "2  hrs", while canonicalRate accepts any case and
 * spacing by folding both sides. kRateIntervals is the table that canonicalRate and rateNamed
 * share, and intervalFor repeats the same four pairs.
 */
#include "core/tasks/UpdateRates.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

namespace tavelin {

namespace {

// Gives -1 when fewer than two characters remain or either one is not a digit; "7:05" at 0 gives
// -1, because ':' is not a digit.
int twoDigits(const std::string& s, std::size_t at) {
    if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') {
        return -1;
    }
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// The rates that give a task interval, with the interval each gives.
constexpr std::array<std::pair<const char*, const char*>, 4> kRateIntervals{
    {{"15 Min", "00:15"}, {"30 Min", "00:30"}, {"1  hrs", "01:00"}, {"2  hrs", "02:00"}}};

// Drops every whitespace character and lowercases the rest, so "2 Hrs" and "2  hrs" both become
// "2hrs".
std::string folded(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

} // namespace

std::string UpdateRates::canonicalRate(const std::string& typed) {
    const std::string key = folded(typed);
    for (const auto& [rate, interval] : kRateIntervals) {
        // The empty-key check keeps a blank or all-space text from matching any rate.
        if (!key.empty() && key == folded(rate)) {
            return rate;
        }
    }
    return {};
}

std::string UpdateRates::rateNamed(const std::string& interval) {
    for (const auto& [rate, rateInterval] : kRateIntervals) {
        if (interval == rateInterval) {
            return rate;
        }
    }
    return {};
}

std::vector<std::string> UpdateRates::updateRates() {
    std::vector<std::string> rows{"No Auto", "15 Min", "30 Min", "1  hrs", "2  hrs"};
    for (int h = 1; h <= 23; ++h) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d:00", h);
        rows.emplace_back(buf);
    }
    return rows;
}

std::string UpdateRates::intervalFor(const std::string& rateText) {
    if (rateText == "No Auto") {
        return {};
    }
    if (rateText == "15 Min") {
        return "00:15";
    }
    if (rateText == "30 Min") {
        return "00:30";
    }
    if (rateText == "1  hrs") {
        return "01:00";
    }
    if (rateText == "2  hrs") {
        return "02:00";
    }
    // Any five-character text that holds a colon passes through unchanged, such as "07:00"; its
    // digits are not checked.
    if (rateText.size() == 5 && rateText.find(':') != std::string::npos) {
        return rateText;
    }
    return {};
}

bool UpdateRates::isRunMinute(const std::string& rateText, const std::string& clock) {
    const int hour = twoDigits(clock, 0);
    // The minute is read only from exactly five characters. "2  hrs" is true at "14:00" and false
    // at "13:00", and a daily text such as "07:00" always gives false.
    const int minute = clock.size() == 5 ? twoDigits(clock, 3) : -1;
    if (rateText == "No Auto") {
        return false;
    }
    if (rateText == "15 Min") {
        return minute >= 0 && minute % 15 == 0;
    }
    if (rateText == "30 Min") {
        return minute >= 0 && minute % 30 == 0;
    }
    if (rateText == "1  hrs") {
        return minute == 0;
    }
    if (rateText == "2  hrs") {
        return minute == 0 && hour >= 0 && hour % 2 == 0;
    }
    return false;
}

} // namespace tavelin
