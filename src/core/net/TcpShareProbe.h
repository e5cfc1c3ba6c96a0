#pragma once

#include "core/net/ShareProbe.h"

#include <chrono>

namespace tavelin {

// A server answers when its service's port (the address's own, else the scheme's: 445 for SMB,
// 22 for SFTP, ...) takes a connection within the time-out. That is what a mount needs first;
// a login it may still refuse is the run's to report.
class TcpShareProbe : public ShareProbe {
  public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

    explicit TcpShareProbe(std::chrono::milliseconds timeout = kDefaultTimeout)
        : timeout_(timeout) {}

    bool answers(const NetworkAddress& address) const override;

    // The port a scheme's service listens on when the address names none; 0 when unknown.
    static int defaultPort(const std::string& scheme);

  private:
    std::chrono::milliseconds timeout_;
};

} // namespace tavelin
