#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tavelin {

// The name a restored file takes beside a different file of the same name, after the restored
// copy's modification time (local): "report (restored 2026-12-11 101500).txt", then " (2)"
// and on when that is taken.
class RestoredName {
  public:
    static std::string beside(std::string_view name, std::time_t modified, int counter = 1);
};

} // namespace tavelin
