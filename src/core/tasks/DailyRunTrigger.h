#pragma once

#include "core/tasks/DailyRunTime.h"
#include "core/util/Instant.h"

#include <optional>
#include <string>

namespace tavelin {

class Clock;

// When the window copies its selection at a daily time of the update-rate box: once for each
// day's occurrence, however the wall clock moves (daylight-saving changes, a clock set back).
// Asked on every tick; the occurrences are instants, so a repeated clock text is no new one.
class DailyRunTrigger {
  public:
    explicit DailyRunTrigger(const Clock& clock) : clock_(clock) {}

    // Whether the daily time `rateText` is due now; true once per occurrence. A new text counts
    // from the start of the current minute: an occurrence before it is not run. An occurrence
    // the clock jumped over runs when the jump lands on the same day. Not a daily time: false.
    bool fires(const std::string& rateText);

  private:
    const Clock& clock_;
    std::optional<std::string> rate_;
    std::optional<DailyRunTime> time_;
    Instant armed_;
    std::optional<Instant> lastFired_;
};

} // namespace tavelin
