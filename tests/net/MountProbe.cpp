// The mounter on its own, with a time-out of the caller's: prints the local folder of a network
// address (mounting it when needed), or the error. For the loopback-server tests.
//
// Usage: net-mount-probe ADDRESS TIMEOUT_MS [CREDENTIALS_FILE]
#include "core/net/GioShareMounter.h"
#include "core/net/NetworkAddress.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: net-mount-probe ADDRESS TIMEOUT_MS [CREDENTIALS_FILE]\n";
        return 64;
    }
    const auto address = tavelin::NetworkAddress::parse(argv[1]);
    if (!address) {
        std::cerr << "not a network address: " << argv[1] << '\n';
        return 64;
    }
    const tavelin::GioShareMounter mounter({}, std::chrono::milliseconds(std::atoi(argv[2])));
    const auto local = mounter.localFolder(*address, argc > 3 ? argv[3] : "");
    if (!local) {
        std::cerr << local.error().message << '\n';
        return local.error().kind == tavelin::Error::Kind::Unreachable ? 3 : 2;
    }
    std::cout << *local << '\n';
    return 0;
}
