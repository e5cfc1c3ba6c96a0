/*
 * Turns an --as-of text into an Instant. sscanf takes the text apart, the fields are range-checked
 * and then round-tripped through epoch seconds, and any mismatch yields an error quoting the
 * escaped text.
 */
#include "cli/AsOfTime.h"

#include "cli/TerminalText.h"
#include "core/util/LocalDateTime.h"

#include <cstdio>

namespace tavelin::cli {

Result<Instant> AsOfTime::parse(const std::string& text) {
    LocalDateTime t;
    int used = 0;
    // Each %n stores the characters consumed so far, and the second one only when seconds follow.
    // "2026-03-01 09:30" gives n = 5 and used = 16, so any trailing text fails the size check.
    const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%n:%2d%n", &t.year, &t.month,
                              &t.day, &t.hour, &t.minute, &used, &t.second, &used);
    const bool complete = (n == 5 || n == 6) && static_cast<std::size_t>(used) == text.size();
    // The calendar must agree: 2026-02-30 is no day.
    const bool valid = complete && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.hour <= 23 &&
                       t.minute <= 59 && t.second <= 59 && t.hour >= 0 && t.minute >= 0 &&
                       t.second >= 0 && LocalDateTime::fromEpochSeconds(t.toEpochSeconds()) == t;
    if (!valid) {
        return fail("--as-of '" + TerminalText::escape(text) +
                    "' is not a time of the form \"YYYY-MM-DD HH:MM[:SS]\"");
    }
    return Instant::fromLocal(t);
}

} // namespace tavelin::cli
