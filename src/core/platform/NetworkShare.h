#pragma once

#include "core/platform/Volume.h"
#include "core/util/Error.h"

#include <optional>
#include <string>
#include <vector>

namespace tavelin {

class ShareMounter;

// A typed network path, //server/share/rest or \\server\share\rest, and the local folder where
// that share is mounted. Copies never go to a typed path as if it were a local folder: a share
// that is not mounted would otherwise be created as folders on the local root disk.
class NetworkShare {
  public:
    struct Parts {
        std::string server;
        std::string share;
        std::string rest; // below the share, with '/' separators; may be empty
    };

    // The parts of a typed network path; none for any other path.
    static std::optional<Parts> parse(const std::string& typed);

    // A URI such as sftp://host/x or smb://server/share (mountable or not).
    static bool isUri(const std::string& typed);

    // Whether a typed destination can be used: a network path (//server/share/..., or
    // \\server\share\...), a URI the desktop can mount (smb://, sftp://, ftp://, dav://,
    // davs://, ...) or a full folder path. A relative path would land below whatever folder the
    // program runs in, another URI in a folder named after its scheme; both are refused with
    // what to type instead, and so is a URI with a password in it.
    static Result<void> checkTyped(const std::string& typed);

    // The local folder for a typed destination: below a CIFS/SMB mount of //server/share in
    // `mounts`; else the folder `mounter` gives it (mounting it when needed, with the login in
    // `credentialsFile` when the server asks); without a mounter, below the desktop's mount of
    // it in `desktopShares` (server and share compared without regard to case), failing with
    // "network share //server/share is not mounted" when there is none. A full folder path is
    // returned as typed; anything else fails as checkTyped says.
    static Result<std::string> resolve(const std::string& typed, const std::vector<Volume>& mounts,
                                       const std::string& desktopShares,
                                       const ShareMounter* mounter = nullptr,
                                       const std::string& credentialsFile = {});
};

} // namespace tavelin
