#pragma once

#include "core/util/Error.h"

#include <cstdint>
#include <string>

namespace tavelin::cli {

// --limit-rate RATE: bytes written per second, in binary units as sizes are shown ("5M" is
// 5 MiB/s, "500K", "1.5G", a plain number is bytes); "0" means no limit.
class WriteRate {
  public:
    static constexpr const char* kHelp =
        "  --limit-rate RATE      write at most RATE bytes per second: 5M = 5 MiB/s, 500K,\n"
        "                         1.5G, a plain number in bytes; 0 = no limit\n";
    static Result<std::int64_t> parse(const std::string& text);
    // "5 MiB/s"; "none" for 0.
    static std::string text(std::int64_t bytesPerSecond, bool raw = false);
};

} // namespace tavelin::cli
