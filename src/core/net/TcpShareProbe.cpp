/*
 * Decides whether a share's server is reachable by opening a TCP connection to its service port,
 * without mounting or logging in. answers picks the port (the address's own, else defaultPort of
 * its scheme), resolves the host with getaddrinfo and hands each resolved address to connects,
 * stopping at the first one that takes a connection.
 */
#include "core/net/TcpShareProbe.h"

#include "core/util/UniqueFd.h"

#include <array>
#include <cerrno>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <utility>

namespace tavelin {

namespace {

struct AddrInfoFree {
    void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};

// The socket is non-blocking so the wait is bounded by poll; each resolved address gets the full
// time-out, so a host with several addresses can take that long for each of them.
bool connects(const addrinfo& a, std::chrono::milliseconds timeout) {
    UniqueFd fd(::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol));
    if (!fd) {
        return false;
    }
    if (::connect(fd.get(), a.ai_addr, a.ai_addrlen) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd p{fd.get(), POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    // A poll result of 0 is the time-out; 1 only says the handshake ended, and SO_ERROR below
    // tells whether it succeeded.
    if (ready != 1) {
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

} // namespace

int TcpShareProbe::defaultPort(const std::string& scheme) {
    // Names match exactly, so "SMB" or "http" give 0.
    static constexpr std::array<std::pair<std::string_view, int>, 9> kPorts{{
        {"smb", 445},
        {"sftp", 22},
        {"ssh", 22},
        {"ftp", 21},
        {"ftps", 21},
        {"dav", 80},
        {"davs", 443},
        {"afp", 548},
        {"nfs", 2049},
    }};
    for (const auto& [name, port] : kPorts) {
        if (name == scheme) {
            return port;
        }
    }
    return 0;
}

bool TcpShareProbe::answers(const NetworkAddress& address) const {
    // An smb address with no port uses 445; an unknown scheme with no port gives 0 and fails
    // before any name lookup.
    const int port = address.port != 0 ? address.port : defaultPort(address.scheme);
    if (port == 0 || address.host.empty()) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // An IPv6 literal comes bracketed in a URI.
    std::string host = address.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    // With AF_UNSPEC the list can hold IPv4 and IPv6 entries, tried in the order getaddrinfo
    // returns them.
    for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
        if (connects(*a, timeout_)) {
            return true;
        }
    }
    return false;
}

} // namespace tavelin
