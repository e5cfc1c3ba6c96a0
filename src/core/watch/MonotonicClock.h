#pragma once

#include <chrono>

namespace tavelin {

// Elapsed time to the millisecond, unmoved by changes of the wall clock (a time-zone change,
// a clock set by hand or by NTP). Injected so that tests can move it by hand.
class MonotonicClock {
  public:
    virtual ~MonotonicClock() = default;
    virtual std::chrono::milliseconds now() const = 0;
};

} // namespace tavelin
