#include "core/restore/RestoredName.h"

#include <climits>
#include <cstdio>

namespace tavelin {

std::string RestoredName::beside(std::string_view name, std::time_t modified, int counter) {
    struct tm local {};
    ::localtime_r(&modified, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, " (restored %04d-%02d-%02d %02d%02d%02d)",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    std::string inserted = stamp;
    if (counter > 1) {
        inserted += " (" + std::to_string(counter) + ")";
    }
    // The extension is what follows the last dot, unless that dot starts the name.
    const auto dot = name.rfind('.');
    std::string_view stem = name;
    std::string_view extension;
    if (dot != std::string_view::npos && dot != 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    if (inserted.size() + extension.size() >= NAME_MAX) {
        stem = name;
        extension = {};
    }
    // A name too long keeps its stamp and extension and loses the end of its stem.
    std::size_t room = NAME_MAX - inserted.size() - extension.size();
    if (stem.size() > room) {
        while (room > 0 && (static_cast<unsigned char>(stem[room]) & 0xC0) == 0x80) {
            --room;
        }
        stem = stem.substr(0, room);
    }
    return std::string(stem) + inserted + std::string(extension);
}

} // namespace tavelin
