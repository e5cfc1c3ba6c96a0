/*
 * Reads std::chrono::steady_clock and cuts its time since that clock's epoch down to whole
 * milliseconds.
 */
#include "core/watch/SystemMonotonicClock.h"

namespace tavelin {

std::chrono::milliseconds SystemMonotonicClock::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace tavelin
