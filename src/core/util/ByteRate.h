#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin {

// A rate in bytes per second as a person types it, in binary units as sizes are shown: "5M"
// is 5 MiB/s, "500K", "1.5G", a plain number is bytes; "0" means no limit.
class ByteRate {
  public:
    // The largest rate taken (1 TiB/s); anything more is no limit anyway.
    static constexpr std::int64_t kMax = std::int64_t{1} << 40;

    // Nothing when the text is no rate (a sign, another unit, less than a byte a second).
    static std::optional<std::int64_t> parse(std::string_view text);
    // The shortest text `parse` reads back as the same rate ("5M", "1536K", "1000"); empty for
    // no limit.
    static std::string typed(std::int64_t bytesPerSecond);
};

} // namespace tavelin
