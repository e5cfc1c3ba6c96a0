#include "core/copy/VersionRecord.h"

#include <charconv>
#include <cstdio>
#include <vector>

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

std::optional<std::string> unescaped(std::string_view text) {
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

std::optional<struct timespec> parseUtc(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long nanoseconds = 0;
    const std::string s(text);
    int used = 0;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                    &second, &used) != 6) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(static_cast<std::size_t>(used));
    if (rest.starts_with('.')) {
        const auto digits = rest.substr(1, 9);
        if (digits.size() != 9 ||
            std::from_chars(digits.data(), digits.data() + 9, nanoseconds).ec != std::errc()) {
            return std::nullopt;
        }
        rest.remove_prefix(10);
    }
    if (rest != "Z") {
        return std::nullopt;
    }
    struct tm utc {};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    return timespec{::timegm(&utc), nanoseconds};
}

} // namespace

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
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            break;
        }
        start = tab + 1;
    }
    if (fields.size() != 5) {
        return std::nullopt;
    }
    VersionRecord r;
    const auto kept = parseUtc(fields[0]);
    const auto modified = parseUtc(fields[1]);
    auto version = unescaped(fields[3]);
    auto original = unescaped(fields[4]);
    if (!kept || !modified || !version || !original || version->empty() ||
        std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), r.size).ec !=
            std::errc()) {
        return std::nullopt;
    }
    r.keptAt = kept->tv_sec;
    r.modified = *modified;
    r.version = std::move(*version);
    r.original = std::move(*original);
    return r;
}

} // namespace tavelin
