#pragma once

#include "core/net/LoginRequest.h"
#include "core/net/ShareMounter.h"

#include <chrono>
#include <string>

namespace tavelin {

// Mounts shares on demand through GIO and the desktop's file system daemon (GVfs), the way the
// file manager does, and copies through the local path GVfs gives the mount. Logins come from
// a credentials file, else from `prompt` (the window's login dialog), else the server's guest
// access or a password the desktop remembers; a program without a person never waits for one.
class GioShareMounter : public ShareMounter {
  public:
    static constexpr std::chrono::seconds kDefaultTimeout{60};

    explicit GioShareMounter(LoginPrompt prompt = {},
                             std::chrono::milliseconds timeout = kDefaultTimeout);

    Result<std::string> localFolder(const NetworkAddress& address,
                                    const std::string& credentialsFile) const override;

    // Whether this process can reach a session bus, which GIO mounts through.
    static bool hasSessionBus();

  private:
    LoginPrompt prompt_;
    std::chrono::milliseconds timeout_;
};

} // namespace tavelin
