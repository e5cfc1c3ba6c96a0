#pragma once

#include <sys/types.h>

namespace tavelin {

// The process's umask, read without setting it (umask() would, for every thread at once).
class ProcessUmask {
  public:
    // static_cast<mode_t>(-1) when it cannot be told.
    static mode_t read();
};

} // namespace tavelin
