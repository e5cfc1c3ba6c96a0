#pragma once

#include <string>

namespace tavelin {

// A login for a network share. The password lives only in memory: it is never written to the
// task file, the history, a message or another process's arguments.
struct Login {
    std::string user;
    std::string domain;
    std::string password;
    // Keep the password in the desktop's keyring for later runs.
    bool remember = false;
};

} // namespace tavelin
