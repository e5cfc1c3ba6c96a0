#pragma once

#include "core/util/Error.h"

#include <optional>
#include <string>

namespace tavelin {

// Where a typed network destination lives: //server/share/rest, \\server\share\rest, or a URI
// that the desktop can mount (smb://[user@]server[:port]/share/rest, sftp://[user@]host[:port]/
// path, ftp://, dav://, davs://, ...). Nothing is looked up: this is the text taken apart.
struct NetworkAddress {
    std::string scheme; // "smb" for a UNC-style path
    std::string user;   // from user@ in a URI; empty when not given
    std::string host;
    int port = 0;      // 0: the scheme's own
    std::string share; // SMB only: the first path element
    std::string rest;  // below the share (SMB) or the root (others), '/' separated, no leading '/'

    // The parts of a typed network path or mountable URI; none for anything else (a local
    // path, an unknown scheme, a URI without a host, SMB without a share).
    static std::optional<NetworkAddress> parse(const std::string& typed);

    // Whether GIO can mount URIs of this scheme through the desktop's file system daemon.
    static bool mountableScheme(const std::string& scheme);

    // The URI handed to GIO, rest included (and the user, never a password).
    std::string uri() const;
    // The URI of what is mounted: the share, or the host's root (a server refuses to mount a
    // folder below it that is not there yet).
    std::string mountUri() const;
    // The share as messages name it: //server/share for SMB, else scheme://host[:port].
    std::string shown() const;
    // What identifies the destination across runs, as a drive's UUID does: smb://user@server/
    // share, or scheme://user@host:port for the others.
    std::string identity(const std::string& loginUser) const;
    // The identity of a task's typed destination, the user taken from its login file (else
    // from the address); empty when the destination is not a network address.
    static std::string identityOf(const std::string& destination,
                                  const std::string& credentialsFile);
};

} // namespace tavelin
