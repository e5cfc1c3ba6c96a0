#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavelin {

// What a destination's file system keeps and refuses where it differs from a local disk, as a
// copy run must know it: a share mounted by the desktop's file system daemon (GVfs) passes
// each call on to a server that is not POSIX.
struct FileSystemTraits {
    // A rename over an existing name replaces it in one step for every reader. Through GVfs
    // SMB the server removes the old file first: a reader (or a failure) in between finds the
    // name missing.
    bool atomicReplace = true;
    // "a.txt" and "A.txt" are one name there.
    bool caseInsensitive = false;
    // Names Windows does not allow are refused there, or silently stored under another name
    // (a trailing dot or blank, a device name such as CON).
    bool windowsNames = false;
    // The share as messages name it (//server/share, sftp://host); empty for a local disk.
    std::string shown;

    // The traits of the file system that holds `path` (which need not exist yet), read from
    // the mount table at `mountInfoPath`.
    static FileSystemTraits of(const std::string& path,
                               const std::string& mountInfoPath = "/proc/self/mountinfo");
    // The same from the mount table's text (for tests).
    static FileSystemTraits fromMountInfo(const std::string& path, const std::string& mountInfo);
    // The traits of a GVfs mount, from the name of its folder below the daemon's FUSE folder
    // ("smb-share:port=4455,server=nas,share=docs", "sftp:host=nas,user=bob", ...).
    static FileSystemTraits ofGvfsMount(std::string_view folderName);

    // Why `name` (one path element) cannot be stored under its own name there; none when it can.
    std::optional<std::string> refusedName(std::string_view name) const;
};

} // namespace tavelin
