#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin {

// What is known of one kept version, one line of the record file that lies in the versions
// folder beside the versions (so a drive moved elsewhere can still be restored from). Fields
// are separated by tabs; a backslash, tab or line break inside a path is written \\, \t, \n:
//
//   KEPT-UTC <tab> MODIFIED-UTC <tab> SIZE <tab> VERSION-PATH <tab> ORIGINAL-PATH
//   2026-12-13T06:20:00Z	2024-05-01T10:15:00.250000000Z	1234	sub/a 2024-05-01 121500.txt
//   sub/a.txt
//
// Paths are relative: the version's to the versions folder, the original's to the destination.
struct VersionRecord {
    std::int64_t keptAt = 0; // seconds since the epoch
    struct timespec modified {};
    std::int64_t size = 0;
    std::string version;
    std::string original;

    // The line, with its line break.
    std::string line() const;
    // One line without its line break; nothing when it is not a record.
    static std::optional<VersionRecord> parse(std::string_view line);
};

} // namespace tavelin
