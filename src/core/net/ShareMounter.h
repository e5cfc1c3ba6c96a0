#pragma once

#include "core/net/NetworkAddress.h"
#include "core/util/Error.h"

#include <string>

namespace tavelin {

// Gives a network destination a local folder, mounting its share when it is not mounted.
class ShareMounter {
  public:
    virtual ~ShareMounter() = default;

    // The local folder of `address` (its rest included; that folder need not exist yet).
    // `credentialsFile` (may be empty) holds the login to use when the server asks for one.
    virtual Result<std::string> localFolder(const NetworkAddress& address,
                                            const std::string& credentialsFile) const = 0;
};

} // namespace tavelin
