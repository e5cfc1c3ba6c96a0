/*
 * Finds the destination a path belongs to by walking up from the path's folder to the nearest
 * folder that holds KeptVersions::kFolder. It then splits the path into that base and the part
 * below it, falling back to the path's own folder.
 */
#include "core/restore/DestinationScope.h"

#include "core/copy/KeptVersions.h"

#include <filesystem>
#include <sys/stat.h>

namespace tavelin {

namespace {

bool isFolder(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool holdsVersions(const std::filesystem::path& folder) {
    struct stat st {};
    return ::lstat((folder / KeptVersions::kFolder).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

DestinationScope DestinationScope::locate(const std::string& path) {
    std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    // lexically_normal keeps a trailing separator as an empty filename, which is dropped here.
    if (p.has_filename() == false && p != p.root_path()) {
        p = p.parent_path(); // "a/b/" names the folder "a/b"
    }
    // A file (or a name that is only among the versions now) lies in its parent folder.
    const std::filesystem::path own = isFolder(p) ? p : p.parent_path();
    for (std::filesystem::path folder = own;; folder = folder.parent_path()) {
        // holdsVersions uses lstat, so a symbolic link with the versions folder's name does not
        // count.
        if (holdsVersions(folder)) {
            // For /dst/docs/a.txt, with /dst holding the versions folder, base is /dst and
            // relative is docs/a.txt.
            return {folder.string(),
                    p == folder ? std::string() : p.lexically_relative(folder).string()};
        }
        // Stops at the root, when a relative path runs out, or when parent_path no longer changes.
        if (folder == folder.root_path() || folder.empty() || folder == folder.parent_path()) {
            break;
        }
    }
    return {own.string(), p == own ? std::string() : p.lexically_relative(own).string()};
}

} // namespace tavelin
