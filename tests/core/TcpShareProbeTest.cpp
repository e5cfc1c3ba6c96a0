#include "core/net/TcpShareProbe.h"

#include "core/util/UniqueFd.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tavelin {
namespace {

// A listening socket on the loopback interface, on a port of the system's choice.
struct Listener {
    Listener() : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &size) == 0) {
            port = ntohs(a.sin_port);
        }
    }
    UniqueFd fd;
    int port = 0;
};

// A server answers when its port takes a connection; a port nobody listens on, a name that
// does not resolve and a scheme without a known port do not.
TEST(TcpShareProbeTest, AServerAnswersWhenItsPortTakesAConnection) {
    Listener server;
    ASSERT_NE(server.port, 0);
    const auto at = [&](const std::string& typed) { return *NetworkAddress::parse(typed); };
    const TcpShareProbe probe(std::chrono::milliseconds(2000));
    const std::string smb = "smb://127.0.0.1:" + std::to_string(server.port) + "/docs/x";
    EXPECT_FALSE(probe.answers(at(smb))) << "bound but not listening yet";
    ASSERT_EQ(::listen(server.fd.get(), 4), 0);
    EXPECT_TRUE(probe.answers(at(smb)));
    EXPECT_TRUE(probe.answers(at("sftp://bob@localhost:" + std::to_string(server.port) + "/home")));
    EXPECT_FALSE(probe.answers(at("//nas.invalid/docs")));
    EXPECT_EQ(TcpShareProbe::defaultPort("smb"), 445);
    EXPECT_EQ(TcpShareProbe::defaultPort("sftp"), 22);
    EXPECT_EQ(TcpShareProbe::defaultPort("gopher"), 0);
}

} // namespace
} // namespace tavelin
