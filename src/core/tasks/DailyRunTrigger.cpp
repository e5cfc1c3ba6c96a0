/*
 * Decides on each tick whether the daily time is due. A changed text is parsed again and re-armed.
 * Today's occurrence must then be past, not before arming, and newer than the last fired.
 */
#include "core/tasks/DailyRunTrigger.h"

#include "core/util/Clock.h"

namespace tavelin {

bool DailyRunTrigger::fires(const std::string& rateText) {
    const Instant now = clock_.instant();
    const LocalDateTime local = now.local();
    if (rate_ != rateText) {
        rate_ = rateText;
        time_ = DailyRunTime::parse(rateText);
        // Armed at 10:15:42, this gives 10:15:00, so an occurrence at 10:15 still fires.
        armed_ = now.addSeconds(-local.second);
        lastFired_.reset();
    }
    if (!time_) {
        return false;
    }
    const Instant today = time_->on(local);
    if (now < today || today < armed_ || (lastFired_ && today <= *lastFired_)) {
        return false;
    }
    lastFired_ = today;
    return true;
}

} // namespace tavelin
