#pragma once

#include "core/net/NetworkAddress.h"

namespace tavelin {

// Asks whether a network destination's server answers, without mounting anything. Called
// from any thread; it must not touch a task file.
class ShareProbe {
  public:
    virtual ~ShareProbe() = default;

    virtual bool answers(const NetworkAddress& address) const = 0;
};

} // namespace tavelin
