/*
 * Works out how the file system holding a destination path differs from a local disk. of and
 * fromMountInfo read the mount table, and traitsAmong picks the mount deepest above the path; only
 * when that is the GVfs FUSE mount does it take the folder name right below it. ofGvfsMount turns
 * that name's kind and key=value pairs into flags and a shown name. refusedName then checks single
 * path elements against the Windows naming rules when windowsNames is set.
 */
#include "core/platform/FileSystemTraits.h"

#include "core/platform/MountTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace tavelin {

namespace {

constexpr std::string_view kGvfsType = "fuse.gvfsd-fuse";

// The value of `key` in "kind:key=value,key=value".
std::string valueOf(std::string_view folderName, std::string_view key) {
    // Example: in "smb-share:port=4455,server=nas" the key "server" gives "nas", while the key
    // "serv" matches nothing, because the character after the key must be '='.
    const std::size_t colon = folderName.find(':');
    if (colon == std::string_view::npos) {
        return {};
    }
    std::string_view rest = folderName.substr(colon + 1);
    while (!rest.empty()) {
        // The last pair has no comma after it, so the position is clamped to the end; the clamp in
        // remove_prefix then empties rest after that pair.
        const std::size_t comma = std::min(rest.find(','), rest.size());
        const std::string_view pair = rest.substr(0, comma);
        if (pair.size() > key.size() && pair.starts_with(key) && pair[key.size()] == '=') {
            return std::string(pair.substr(key.size() + 1));
        }
        rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    return {};
}

bool isDeviceName(std::string_view name) {
    // The part before the first dot: "con.txt" is the device too.
    std::string stem(name.substr(0, name.find('.')));
    // Trailing blanks go as well and case is ignored, so "CON .txt" and "nul" both count as device
    // names.
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    static constexpr std::array<std::string_view, 4> kDevices{"CON", "PRN", "AUX", "NUL"};
    if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) {
        return true;
    }
    // COM1 to COM9 and LPT1 to LPT9 only; COM0 and COM10 are not matched.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

FileSystemTraits FileSystemTraits::ofGvfsMount(std::string_view folderName) {
    // The kind is the text before the first colon; a name without a colon is all kind, and every
    // value looked up in it is empty.
    const std::string kind(folderName.substr(0, folderName.find(':')));
    FileSystemTraits t;
    const std::string port = valueOf(folderName, "port");
    // SMB names its host with "server", the other kinds with "host".
    const std::string host =
        kind == "smb-share" ? valueOf(folderName, "server") : valueOf(folderName, "host");
    if (kind == "smb-share") {
        t.atomicReplace = false;
        t.caseInsensitive = true;
        t.windowsNames = true;
        // Example: "smb-share:port=4455,server=nas,share=docs" is shown as //nas:4455/docs, and as
        // //nas/docs without the port.
        t.shown =
            "//" + host + (port.empty() ? "" : ":" + port) + "/" + valueOf(folderName, "share");
        return t;
    }
    // SFTP renames with the server's own rename (posix-rename): in one step. The others (FTP,
    // WebDAV, AFP, ...) do not promise it.
    t.atomicReplace = kind == "sftp";
    t.shown = kind + "://" + host + (port.empty() ? "" : ":" + port);
    return t;
}

namespace {

// The traits of the file system holding `path` among `mounts`: the one mounted deepest above it.
FileSystemTraits traitsAmong(const std::string& path, const std::vector<Volume>& mounts) {
    const Volume* holder = nullptr;
    for (const auto& v : mounts) {
        const std::string& m = v.mountPoint;
        // A mount point is above the path when it is the root, the path itself, or a leading
        // folder ending at a '/', so /mnt/a is not above /mnt/ab.
        const bool above = m == "/" || path == m ||
                           (path.size() > m.size() && path.starts_with(m) && path[m.size()] == '/');
        // With >= a later row on the same mount point wins over an earlier one.
        if (above && (holder == nullptr || m.size() >= holder->mountPoint.size())) {
            holder = &v;
        }
    }
    // The daemon's FUSE folder itself, or a path on any other file system, gets the defaults of a
    // local disk.
    if (holder == nullptr || holder->fsType != kGvfsType ||
        path.size() <= holder->mountPoint.size()) {
        return {};
    }
    // Each mount is one folder right below the daemon's FUSE folder.
    std::string_view below = std::string_view(path).substr(holder->mountPoint.size());
    while (below.starts_with('/')) {
        below.remove_prefix(1);
    }
    // Example: from /run/user/1000/gvfs/sftp:host=nas/docs/a only "sftp:host=nas" is passed on.
    return FileSystemTraits::ofGvfsMount(below.substr(0, below.find('/')));
}

} // namespace

FileSystemTraits FileSystemTraits::of(const std::string& path, const std::string& mountInfoPath) {
    // all is needed because the GVfs mount type is listed as a pseudo file system and would
    // otherwise be dropped before the search.
    return traitsAmong(path, MountTable::read(mountInfoPath, true));
}

FileSystemTraits FileSystemTraits::fromMountInfo(const std::string& path,
                                                 const std::string& mountInfo) {
    return traitsAmong(path, MountTable::parse(mountInfo, true));
}

std::optional<std::string> FileSystemTraits::refusedName(std::string_view name) const {
    // Only SMB mounts set windowsNames, so any other file system accepts every name here.
    if (!windowsNames) {
        return std::nullopt;
    }
    for (const char c : name) {
        // Control characters and the eight reserved marks are refused; the cast keeps bytes above
        // 0x7F from reading as negative, so UTF-8 names pass.
        if ((static_cast<unsigned char>(c) < 0x20) ||
            std::string_view("<>:\"\\|?*").find(c) != std::string_view::npos) {
            return "name not allowed on " + shown;
        }
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        return "name not allowed on " + shown;
    }
    if (isDeviceName(name)) {
        return "name not allowed on " + shown;
    }
    return std::nullopt;
}

} // namespace tavelin
