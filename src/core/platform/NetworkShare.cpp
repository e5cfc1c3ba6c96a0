/*
 * Turns a typed backup destination into a local folder to copy into. checkTyped sorts the text
 * into a //server/share path (backslashes accepted), a URI or a full folder path, and refuses
 * anything else with a message saying what to type. resolve runs that check first. For a plain SMB
 * address it then looks for a CIFS/SMB mount of the same share, then asks the ShareMounter, then
 * searches the desktop's share folder by its smb-share: entry names. Other schemes, and SMB with a
 * port, go only to the mounter. parse and the helpers below are what these steps share.
 */
#include "core/platform/NetworkShare.h"

#include "core/net/NetworkAddress.h"
#include "core/net/ShareMounter.h"
#include "core/util/FolderListing.h"
#include "core/util/FolderPath.h"

#include <algorithm>
#include <cctype>

namespace tavelin {

namespace {

// Case folding is per byte through std::tolower, so strings of different lengths never match; the
// cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Backslashes become forward slashes so that \\server\share and //server/share are parsed alike.
std::string slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// The value of `key` in a desktop share folder name such as
// "smb-share:domain=WORK,server=nas,share=docs,user=bob".
std::string valueOf(std::string_view name, std::string_view key) {
    // Fields start after the first ':' and after each ','. Each field is split at its first '=',
    // and its key must match exactly, case included. With the example above, key "share" gives
    // "docs"; a key that is not there gives an empty string.
    std::size_t pos = name.find(':');
    while (pos != std::string_view::npos) {
        const std::size_t start = pos + 1;
        const std::size_t end = name.find(',', start);
        const std::string_view field = name.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const std::size_t eq = field.find('=');
        if (eq != std::string_view::npos && field.substr(0, eq) == key) {
            return std::string(field.substr(eq + 1));
        }
        // After the last field, end is npos and the loop ends.
        pos = end;
    }
    return {};
}

// An empty rest means the share's own root, so the root comes back without a join.
std::string below(const std::string& root, const std::string& rest) {
    return rest.empty() ? root : FolderPath::join(root, rest);
}

} // namespace

std::optional<NetworkShare::Parts> NetworkShare::parse(const std::string& typed) {
    const std::string path = slashes(typed);
    // Needs two leading slashes, a server that does not start with a third slash, and at least
    // five characters, the length of "//a/b".
    if (path.size() < 5 || path[0] != '/' || path[1] != '/' || path[2] == '/') {
        return std::nullopt;
    }
    // With no slash after the server, as in "//nas", no share was given.
    const std::size_t serverEnd = path.find('/', 2);
    if (serverEnd == std::string::npos) {
        return std::nullopt;
    }
    // For "\\nas\docs\a\b" the path is "//nas/docs/a/b": serverEnd is 5, so server is "nas";
    // shareEnd is 10, so share is "docs"; rest is FolderPath's normalized form of "a/b".
    const std::size_t shareEnd = path.find('/', serverEnd + 1);
    Parts parts;
    parts.server = path.substr(2, serverEnd - 2);
    parts.share =
        path.substr(serverEnd + 1,
                    shareEnd == std::string::npos ? std::string::npos : shareEnd - serverEnd - 1);
    if (parts.share.empty()) {
        return std::nullopt;
    }
    if (shareEnd != std::string::npos) {
        parts.rest = FolderPath::normalized(path.substr(shareEnd + 1));
        // A rest that normalizes to "/" is cleared, so callers see a share root as an empty rest.
        if (parts.rest == "/") {
            parts.rest.clear();
        }
    }
    return parts;
}

bool NetworkShare::isUri(const std::string& typed) {
    const std::size_t colon = typed.find("://");
    if (colon == std::string::npos || colon == 0 ||
        std::isalpha(static_cast<unsigned char>(typed[0])) == 0) {
        return false;
    }
    return std::all_of(typed.begin(), typed.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' ||
                                  c == '-' || c == '.';
                       });
}

Result<void> NetworkShare::checkTyped(const std::string& typed) {
    constexpr const char* kWhatToType =
        "type a network path (//server/share/folder or \\\\server\\share\\folder) or a full "
        "folder path starting with /";
    if (typed.empty()) {
        return fail(std::string("no destination folder given; ") + kWhatToType);
    }
    if (isUri(typed)) {
        // The authority is the text from "://" to the next '/'. A ':' before its last '@' means a
        // user:password pair was typed.
        const std::string scheme = typed.substr(0, typed.find("://"));
        const std::string authority =
            typed.substr(scheme.size() + 3).substr(0, typed.substr(scheme.size() + 3).find('/'));
        if (const auto at = authority.rfind('@');
            at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) {
            // Never repeat the typed text: it holds a password.
            return fail("cannot copy to a " + scheme +
                        ":// address with a password in it; put the login in a credentials "
                        "file or let the login dialog ask for it");
        }
        if (!NetworkAddress::mountableScheme(scheme)) {
            return fail("cannot copy to '" + typed + "': " + scheme +
                        ":// cannot be mounted; type smb://, sftp://, ftp://, dav:// or davs://, "
                        "//server/share/folder, or the folder where the share is mounted");
        }
        // A scheme that can be mounted but an address NetworkAddress cannot parse is refused with
        // the form to type; for smb that form includes the share.
        if (!NetworkAddress::parse(typed)) {
            return fail("cannot copy to '" + typed + "': not a complete address; type " + scheme +
                        (scheme == "smb" ? "://server/share/folder" : "://host/folder"));
        }
        return {};
    }
    // Well-formed //server/share paths pass here. What remains is either a broken network path or
    // a folder path.
    if (parse(typed)) {
        return {};
    }
    const std::string path = slashes(typed);
    // After slashes(), a typed "\\nas" also arrives here as "//nas".
    if (path.starts_with("//")) {
        return fail("cannot copy to '" + typed +
                    "': a network path needs a server and a share; type //server/share/folder");
    }
    // A relative path is refused here.
    if (!path.starts_with("/")) {
        return fail("cannot copy to '" + typed +
                    "': neither a network path nor a full folder path; " + kWhatToType);
    }
    return {};
}

Result<std::string> NetworkShare::resolve(const std::string& typed,
                                          const std::vector<Volume>& mounts,
                                          const std::string& desktopShares,
                                          const ShareMounter* mounter,
                                          const std::string& credentialsFile) {
    // Every typed text is checked first, so the steps below only see accepted forms.
    if (auto ok = checkTyped(typed); !ok) {
        return std::unexpected(ok.error());
    }
    // Text that passed checkTyped but that NetworkAddress does not take as an address is returned
    // unchanged as a local folder.
    const auto address = NetworkAddress::parse(typed);
    if (!address) {
        return typed; // a full folder path
    }
    std::optional<Parts> parts;
    // Only smb on port 0 is matched against mounts and desktop shares, whose names carry no port;
    // every other address goes to the mounter.
    if (address->scheme == "smb" && address->port == 0) {
        parts = Parts{address->host, address->share, address->rest};
    }
    if (!parts) {
        if (mounter == nullptr) {
            return fail("network share " + address->shown() + " is not mounted");
        }
        return mounter->localFolder(*address, credentialsFile);
    }
    // A mount matches only when its device names a whole share (an empty rest), with server and
    // share compared without case. For example, device //NAS/Docs mounted at /mnt/d, with
    // //nas/docs/a typed, gives /mnt/d joined with "a".
    for (const auto& v : mounts) {
        if (v.fsType != "cifs" && v.fsType != "smb3" && v.fsType != "smbfs") {
            continue;
        }
        const auto mounted = parse(v.device);
        if (mounted && mounted->rest.empty() && sameIgnoringCase(mounted->server, parts->server) &&
            sameIgnoringCase(mounted->share, parts->share)) {
            return below(v.mountPoint, parts->rest);
        }
    }
    // With a mounter the desktop share folder is never searched; the mounter's result or error is
    // returned as it is.
    if (mounter != nullptr) {
        return mounter->localFolder(*address, credentialsFile);
    }
    if (!desktopShares.empty()) {
        FolderListing listing(desktopShares);
        if (listing.valid()) {
            std::string found;
            // The first matching entry in listing order wins. Entries that do not start with
            // "smb-share:" are skipped.
            while (const dirent* e = listing.next()) {
                const std::string_view name = e->d_name;
                if (name.starts_with("smb-share:") &&
                    sameIgnoringCase(valueOf(name, "server"), parts->server) &&
                    sameIgnoringCase(valueOf(name, "share"), parts->share)) {
                    found = FolderPath::join(desktopShares, name);
                    break;
                }
            }
            if (!found.empty()) {
                return below(found, parts->rest);
            }
        }
    }
    // Reached when no mount, mounter or desktop entry gave a folder, including when the desktop
    // folder cannot be listed.
    return fail("network share //" + parts->server + "/" + parts->share + " is not mounted");
}

} // namespace tavelin
