#pragma once

#include "core/util/Instant.h"
#include "core/util/LocalDateTime.h"

#include <optional>
#include <string>

namespace tavelin {

// A daily time of the update-rate box ("hh:mm"): a local wall-clock time, run once per day.
class DailyRunTime {
  public:
    // "00:00" to "23:59"; nothing for any other text.
    static std::optional<DailyRunTime> parse(const std::string& text);

    // The moment this time comes on the local date of `day` (its time of day is ignored). A time
    // the spring change skips comes at the first minute after the gap; a time the autumn change
    // repeats comes at its first occurrence.
    Instant on(const LocalDateTime& day) const;

  private:
    DailyRunTime(int hour, int minute) : hour_(hour), minute_(minute) {}

    int hour_;
    int minute_;
};

} // namespace tavelin
