/*
 * Reads the system wall clock through std::time, in whole seconds.
 */
#include "core/util/SystemClock.h"

#include <ctime>

namespace tavelin {

Instant SystemClock::instant() const {
    return Instant{static_cast<std::int64_t>(std::time(nullptr))};
}

} // namespace tavelin
