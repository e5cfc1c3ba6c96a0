#pragma once

#include "core/util/Error.h"

#include <string>

namespace tavelin {

// A file of the user's own that no one else may read: the window's settings (which name the
// user's folders) and the like.
class PrivateFile {
  public:
    // Makes the file (empty, 0600) and its folder (0700) when missing; an existing file that
    // group or others may read or write becomes 0600. A link there is refused.
    static Result<void> ensure(const std::string& path);
};

} // namespace tavelin
