#pragma once

#include "core/net/Login.h"

#include <functional>
#include <optional>
#include <string>

namespace tavelin {

// The server asks for a login: what a person answering it needs to see.
struct LoginRequest {
    std::string share;   // as messages name it, //server/share
    std::string message; // the server's own question
    std::string user;    // suggested
    std::string domain;  // suggested; empty when the server has no domains
    bool needsDomain = false;
    bool canRemember = false;
    // The login given before was refused and this is the second chance.
    bool retry = false;
};

// Asks a person for a login; none when they cancel. Called on the thread that mounts.
using LoginPrompt = std::function<std::optional<Login>(const LoginRequest&)>;

} // namespace tavelin
