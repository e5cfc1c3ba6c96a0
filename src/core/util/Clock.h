#pragma once

#include "core/util/Instant.h"
#include "core/util/LocalDateTime.h"

namespace tavelin {

// The source of "now". Injected everywhere so that tests can move time by hand.
class Clock {
  public:
    virtual ~Clock() = default;
    // The moment it is: what is stored and compared.
    virtual Instant instant() const = 0;
    // The local wall-clock time of that moment: what is shown.
    LocalDateTime now() const { return instant().local(); }
};

} // namespace tavelin
