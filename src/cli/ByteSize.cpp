/*
 * Renders a byte count in Bytes below ±1024, and otherwise in the largest binary unit up to PiB,
 * with one decimal.
 */
#include "cli/ByteSize.h"

#include <array>
#include <cstdio>

namespace tavelin::cli {

std::string ByteSize::text(std::int64_t bytes, bool raw) {
    if (raw || (bytes < 1024 && bytes > -1024)) {
        return std::to_string(bytes) + " Bytes";
    }
    static constexpr std::array<const char*, 5> kUnits{"KiB", "MiB", "GiB", "TiB", "PiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // 1023.96 KiB would print as "1024.0 KiB": the next unit reads better.
    while (unit + 1 < kUnits.size() && (value >= 1023.95 || value <= -1023.95)) {
        value /= 1024.0;
        ++unit;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", value, kUnits[unit]);
    return buf;
}

} // namespace tavelin::cli
