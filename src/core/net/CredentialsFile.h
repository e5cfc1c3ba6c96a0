#pragma once

#include "core/net/Login.h"
#include "core/util/Error.h"

#include <string>

namespace tavelin {

// A login kept in a file of the mount.cifs form: "username=", "password=" and "domain=" lines
// ("user=" and "pass=" too; "#" comments). Refused unless it is a regular file owned by the
// user running the program and neither group nor others can read or write it, since it holds
// a password in clear.
class CredentialsFile {
  public:
    static Result<Login> read(const std::string& path);
    // The same checks without keeping the password: for storing the path with a task.
    static Result<void> check(const std::string& path);
};

} // namespace tavelin
