#pragma once

#include "core/util/Error.h"

#include <string>
#include <sys/types.h>

namespace tavelin {

// Whether a task file may be used by `user`: a file another user can change could hold tasks
// that copy over the user's own files. The file, its journal files and every folder above it
// (as written and as the links lead) must belong to the user or root, and none may be writable
// by group or others; a sticky folder (such as /tmp) counts as not writable, since nobody can
// replace another's file in it. A link on the way must belong to the user or root.
class TaskFileTrust {
  public:
    // Fails with "refusing task file '<path>': <why>" naming what is at fault. A file that does
    // not exist yet is judged by the folders it would be made in.
    static Result<void> check(const std::string& path, uid_t user);
};

} // namespace tavelin
