#pragma once

#include "core/util/Instant.h"

#include <optional>
#include <string>

namespace tavelin {

// The time between two runs of a task, stored as "hh:mm".
class TaskInterval {
  public:
    // Accepts exactly "hh:mm" with hours 00-23 and minutes 00-59, and not "00:00" (a task
    // would run on every tick). Anything else cannot schedule a task.
    static std::optional<TaskInterval> parse(const std::string& text);

    int hours() const { return hours_; }
    int minutes() const { return minutes_; }
    std::string text() const;

    // Elapsed time: the same length across a daylight-saving change.
    std::int64_t seconds() const { return (hours_ * 60 + minutes_) * 60; }
    // Base plus the interval in elapsed time.
    Instant nextRunTime(const Instant& base) const { return base.addSeconds(seconds()); }

  private:
    TaskInterval(int hours, int minutes) : hours_(hours), minutes_(minutes) {}
    int hours_;
    int minutes_;
};

} // namespace tavelin
