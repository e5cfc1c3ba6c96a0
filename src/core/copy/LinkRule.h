#pragma once

#include <sys/types.h>

namespace tavelin {

// The one rule for symbolic links on both sides of a copy, as the kernel's protected links:
// a link is followed only when it belongs to the user running the copy, to root, or to the
// owner of what it points at. Anyone else's link could lead a copy run by root anywhere.
class LinkRule {
  public:
    static bool mayFollow(uid_t linkOwner, uid_t targetOwner, uid_t user) {
        return linkOwner == user || linkOwner == 0 || linkOwner == targetOwner;
    }
};

} // namespace tavelin
