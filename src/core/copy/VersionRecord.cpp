/*
 * Writes and reads the lines of the kept-version record. line() joins five fields with tabs: the
 * kept time in whole UTC seconds, the modified time with nine fraction digits, the size, and the
 * version and original paths escaped so that no path can break a line. parse() splits a line on
 * its tabs, reads both times with its own calendar arithmetic rather than timegm, undoes the
 * escapes, and refuses any line that does not have exactly this shape.
 */
#include "core/copy/VersionRecord.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace tavelin {

namespace {

void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
}

// Gives nothing for a backslash that ends the text or precedes anything but a backslash, t or n,
// so a damaged line is refused rather than read wrong; "a\tb" (backslash, t) becomes a, tab, b.
std::optional<std::string> unescaped(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// The fraction is padded to nine digits because parseUtc accepts nothing shorter or longer.
std::string utcText(std::int64_t seconds, long nanoseconds, bool withNanoseconds) {
    const auto t = static_cast<std::time_t>(seconds);
    struct tm utc {};
    ::gmtime_r(&t, &utc);
    char text[64];
    if (withNanoseconds) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09ldZ", utc.tm_year + 1900,
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                      nanoseconds);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    }
    return text;
}

// Up to `width` digits from the front of `rest` (at least one), taken off it.
bool takeNumber(std::string_view& rest, std::size_t width, int& value) {
    std::size_t n = 0;
    // `width` caps the digits taken: from "20261-…" a year takes "2026", and the following
    // takeChar('-') then fails on "1".
    while (n < width && n < rest.size() && rest[n] >= '0' && rest[n] <= '9') {
        ++n;
    }
    if (n == 0) {
        return false;
    }
    std::from_chars(rest.data(), rest.data() + n, value);
    rest.remove_prefix(n);
    return true;
}

bool takeChar(std::string_view& rest, char c) {
    if (rest.empty() || rest.front() != c) {
        return false;
    }
    rest.remove_prefix(1);
    return true;
}

// Seconds since the epoch of a UTC calendar time; fields out of their range carry over, as
// timegm does (this runs once per record line, and timegm is slow next to the rest).
std::int64_t epochSeconds(int year, int month, int day, int hour, int minute, int second) {
    const int monthsIn = month - 1; // never negative below -1: the fields hold digits only
    std::int64_t y = year + (monthsIn < 0 ? -1 : monthsIn / 12);
    const int m = (monthsIn + 12) % 12 + 1;
    // Days from 1970-01-01 to the first of the month (proleptic Gregorian calendar).
    y -= m <= 2 ? 1 : 0;
    // Years run from March, so a leap day is the last day of its year, and whole 400-year eras
    // hold 146097 days. For 2024-05-01: y 2024, m 5, era 5, yearOfEra 24, dayOfYear 61, dayOfEra
    // 8827, days 19844.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra - 719468 + (day - 1);
    return days * 86400 + hour * 3600LL + minute * 60LL + second;
}

std::optional<struct timespec> parseUtc(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long nanoseconds = 0;
    std::string_view rest = text;
    if (!takeNumber(rest, 4, year) || !takeChar(rest, '-') || !takeNumber(rest, 2, month) ||
        !takeChar(rest, '-') || !takeNumber(rest, 2, day) || !takeChar(rest, 'T') ||
        !takeNumber(rest, 2, hour) || !takeChar(rest, ':') || !takeNumber(rest, 2, minute) ||
        !takeChar(rest, ':') || !takeNumber(rest, 2, second)) {
        return std::nullopt;
    }
    // The fraction is optional, but when present it is exactly nine digits; the 10 removed is the
    // dot and those digits.
    if (rest.starts_with('.')) {
        const auto digits = rest.substr(1, 9);
        if (digits.size() != 9 ||
            std::from_chars(digits.data(), digits.data() + 9, nanoseconds).ec != std::errc()) {
            return std::nullopt;
        }
        rest.remove_prefix(10);
    }
    // Only a closing Z may follow, so text after the time makes the field fail.
    if (rest != "Z") {
        return std::nullopt;
    }
    return timespec{static_cast<std::time_t>(epochSeconds(year, month, day, hour, minute, second)),
                    nanoseconds};
}

} // namespace

// keptAt is written without a fraction and `modified` with one; parse reads both forms.
std::string VersionRecord::line() const {
    std::string out = utcText(keptAt, 0, false);
    out += '\t';
    out += utcText(modified.tv_sec, modified.tv_nsec, true);
    out += '\t';
    out += std::to_string(size);
    out += '\t';
    appendEscaped(out, version);
    out += '\t';
    appendEscaped(out, original);
    out += '\n';
    return out;
}

std::optional<VersionRecord> VersionRecord::parse(std::string_view line) {
    std::array<std::string_view, 5> fields;
    std::size_t count = 0;
    // The count is checked before a field is stored, so a line with six or more fields is refused
    // without writing past the array.
    for (std::size_t start = 0;;) {
        const auto tab = line.find('\t', start);
        if (count == fields.size()) {
            return std::nullopt;
        }
        // For the last field, npos as the length takes the rest of the line.
        fields[count++] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (tab == std::string_view::npos) {
            break;
        }
        start = tab + 1;
    }
    if (count != fields.size()) {
        return std::nullopt;
    }
    VersionRecord r;
    const auto kept = parseUtc(fields[0]);
    const auto modified = parseUtc(fields[1]);
    auto version = unescaped(fields[3]);
    auto original = unescaped(fields[4]);
    // An empty version path is refused, while an empty original is accepted.
    if (!kept || !modified || !version || !original || version->empty() ||
        std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), r.size).ec !=
            std::errc()) {
        return std::nullopt;
    }
    // Only whole seconds are kept, which is all that line() writes for this time.
    r.keptAt = kept->tv_sec;
    r.modified = *modified;
    r.version = std::move(*version);
    r.original = std::move(*original);
    return r;
}

} // namespace tavelin
