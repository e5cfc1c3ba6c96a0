#pragma once

#include "core/util/UniqueFd.h"

#include <string>
#include <sys/types.h>

namespace tavelin {

// Opens the destination folder of a run by its path, one level at a time from the root of the
// path, so that every symbolic link on the way is seen: it is followed only under LinkRule.
// Missing levels are made when asked (the last with `mode`).
class DestinationFolder {
  public:
    struct Opened {
        UniqueFd fd;
        bool created = false; // the last level was made now
        int error = 0;        // ENOENT: absent (and not to be made)
        std::string reason;   // the message when it cannot be used
    };

    static Opened open(const std::string& path, bool create, mode_t mode, uid_t user);
};

} // namespace tavelin
