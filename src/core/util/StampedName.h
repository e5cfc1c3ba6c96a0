#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tavelin {

// A file name with a text put between its stem and its extension ("report 2026-12-11
// 101500.txt"), kept within NAME_MAX bytes and never cutting a UTF-8 character in two.
class StampedName {
  public:
    // The local time as "YYYY-MM-DD HHMMSS".
    static std::string localStamp(std::time_t when);
    // `inserted`, then " (counter)" from 2 on, between the stem and the extension of `name`.
    static std::string insert(std::string_view name, std::string inserted, int counter);
};

} // namespace tavelin
