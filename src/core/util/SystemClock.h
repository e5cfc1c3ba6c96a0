#pragma once

#include "core/util/Clock.h"

namespace tavelin {

// The machine's clock, to the second.
class SystemClock final : public Clock {
  public:
    Instant instant() const override;
};

} // namespace tavelin
