#include "core/util/StampedName.h"

#include <climits>
#include <cstdio>

namespace tavelin {

std::string StampedName::localStamp(std::time_t when) {
    struct tm local {};
    ::localtime_r(&when, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}

std::string StampedName::insert(std::string_view name, std::string inserted, int counter) {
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
    // An extension too long to leave room for a stem is taken as part of the stem.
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
