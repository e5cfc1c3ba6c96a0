/*
 * Splits typed network destinations into NetworkAddress parts and builds from them the URI for
 * GIO, the mount root's URI, the name used in messages and an identity string. parse sends text
 * containing "://" to parseUri, which accepts only schemes that mountableScheme lists, and
 * anything else to parseUnc; both normalise the path through cleanRest and refuse a path that
 * climbs above the share or root. identityOf combines parsing with the user read from a
 * credentials file.
 */
#include "core/net/NetworkAddress.h"

#include "core/net/CredentialsFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <vector>

namespace tavelin {

namespace {

std::string lower(std::string s) {
    // Each char goes through unsigned char so std::tolower never receives a negative value.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The folders below a root, '/' separated, without empty parts or "."; ".." goes up one
// folder, and none when it would climb above the root (out of the share).
std::optional<std::string> cleanRest(const std::string& rest) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "<=" lets the text after the last '/' (or the whole text when there is none) be handled; an
    // empty rest makes one pass with an empty part and yields "".
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find('/', start), rest.size());
        const std::string part = rest.substr(start, end - start);
        // Trace: "a/./b/../c" pushes a, skips ".", pushes b, pops it, pushes c, giving "a/c";
        // "../x" fails at once.
        if (part == "..") {
            if (parts.empty()) {
                return std::nullopt;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& part : parts) {
        out += (out.empty() ? "" : "/") + part;
    }
    return out;
}

std::optional<NetworkAddress> parseUnc(std::string path) {
    // Backslashes become slashes, so \\srv\pub\docs parses like //srv/pub/docs.
    std::replace(path.begin(), path.end(), '\\', '/');
    // "//a/b" is the shortest accepted form (5 chars); a third slash at index 2 would mean an
    // empty server name.
    if (path.size() < 5 || !path.starts_with("//") || path[2] == '/') {
        return std::nullopt;
    }
    const std::size_t serverEnd = path.find('/', 2);
    if (serverEnd == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t shareEnd = path.find('/', serverEnd + 1);
    NetworkAddress a;
    a.scheme = "smb";
    a.host = path.substr(2, serverEnd - 2);
    // Trace: "//srv/pub/a/../b" gives host "srv", share "pub", and cleanRest turns "a/../b" into
    // rest "b".
    a.share = path.substr(serverEnd + 1, shareEnd == std::string::npos ? std::string::npos
                                                                       : shareEnd - serverEnd - 1);
    if (a.share.empty()) {
        return std::nullopt;
    }
    if (shareEnd != std::string::npos) {
        const auto rest = cleanRest(path.substr(shareEnd + 1));
        // A rest climbing above the share, as in "//srv/pub/..", refuses the whole address rather
        // than dropping the "..".
        if (!rest) {
            return std::nullopt;
        }
        a.rest = *rest;
    }
    return a;
}

std::optional<NetworkAddress> parseUri(const std::string& typed) {
    const std::size_t sep = typed.find("://");
    if (sep == std::string::npos || sep == 0) {
        return std::nullopt;
    }
    NetworkAddress a;
    a.scheme = lower(typed.substr(0, sep));
    if (!NetworkAddress::mountableScheme(a.scheme)) {
        return std::nullopt;
    }
    const std::string afterScheme = typed.substr(sep + 3);
    const std::size_t slash = afterScheme.find('/');
    std::string authority = afterScheme.substr(0, slash);
    const std::string path = slash == std::string::npos ? std::string() : afterScheme.substr(slash);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        a.user = authority.substr(0, at);
        authority.erase(0, at + 1);
        // A password in the URI would end up in the task file and in messages.
        if (a.user.find(':') != std::string::npos || a.user.empty()) {
            return std::nullopt;
        }
    }
    // When the authority contains ']' no port is split off and the whole authority becomes the
    // host.
    if (const std::size_t colon = authority.rfind(':');
        colon != std::string::npos && authority.find(']') == std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        int value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // "host:" (empty port), "host:0", "host:70000" and "host:44x" are all refused; "host:8080"
        // sets port 8080.
        if (ec != std::errc() || end != port.data() + port.size() || value <= 0 || value > 65535) {
            return std::nullopt;
        }
        a.port = value;
        authority.erase(colon);
    }
    if (authority.empty()) {
        return std::nullopt;
    }
    a.host = authority;
    const auto cleaned = cleanRest(path);
    if (!cleaned) {
        return std::nullopt;
    }
    std::string rest = *cleaned;
    if (a.scheme == "smb") {
        const std::size_t end = rest.find('/');
        a.share = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        if (a.share.empty()) {
            return std::nullopt;
        }
    }
    a.rest = rest;
    return a;
}

} // namespace

bool NetworkAddress::mountableScheme(const std::string& scheme) {
    static constexpr std::array<std::string_view, 9> kSchemes = {
        "smb", "sftp", "ssh", "ftp", "ftps", "dav", "davs", "afp", "nfs"};
    // The scheme is lowercased here too, so a caller may pass it in any case.
    return std::find(kSchemes.begin(), kSchemes.end(), lower(scheme)) != kSchemes.end();
}

std::optional<NetworkAddress> NetworkAddress::parse(const std::string& typed) {
    // "://" anywhere in the text, even past the host, sends it to parseUri.
    if (typed.find("://") != std::string::npos) {
        return parseUri(typed);
    }
    return parseUnc(typed);
}

std::string NetworkAddress::uri() const {
    std::string u = scheme + "://" + (user.empty() ? std::string() : user + "@") + host;
    if (port != 0) {
        u += ":" + std::to_string(port);
    }
    u += "/";
    if (!share.empty()) {
        u += share;
        if (!rest.empty()) {
            u += "/" + rest;
        }
    } else {
        u += rest;
    }
    return u;
}

std::string NetworkAddress::mountUri() const {
    NetworkAddress root = *this;
    // Only rest is dropped: for smb the share stays, so the mount URI names the share, and for the
    // others it ends at the host's "/".
    root.rest.clear();
    return root.uri();
}

std::string NetworkAddress::shown() const {
    if (scheme == "smb") {
        // User and rest are never shown, and the port only when one was typed.
        return "//" + host + (port != 0 ? ":" + std::to_string(port) : std::string()) + "/" + share;
    }
    return scheme + "://" + host + (port != 0 ? ":" + std::to_string(port) : std::string());
}

std::string NetworkAddress::identity(const std::string& loginUser) const {
    const std::string who = loginUser.empty() ? user : loginUser;
    std::string id = scheme + "://" + (who.empty() ? std::string() : who + "@") + lower(host);
    if (port != 0) {
        id += ":" + std::to_string(port);
    }
    if (scheme == "smb") {
        id += "/" + lower(share);
    }
    return id;
}

std::string NetworkAddress::identityOf(const std::string& destination,
                                       const std::string& credentialsFile) {
    const auto address = parse(destination);
    if (!address) {
        return {};
    }
    std::string user;
    if (!credentialsFile.empty()) {
        // A credentials file that cannot be read is ignored here, and the identity falls back to
        // the user typed in the address.
        if (auto login = CredentialsFile::read(credentialsFile)) {
            user = login->user;
        }
    }
    return address->identity(user);
}

} // namespace tavelin
