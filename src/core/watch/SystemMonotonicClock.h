#pragma once

#include "core/watch/MonotonicClock.h"

namespace tavelin {

// The machine's monotonic clock (CLOCK_MONOTONIC).
class SystemMonotonicClock final : public MonotonicClock {
  public:
    std::chrono::milliseconds now() const override;
};

} // namespace tavelin
