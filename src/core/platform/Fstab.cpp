/*
 * Tells whether a path lies below an fstab mount point that is not mounted now, where files would
 * land on the folder beneath instead. mountPointsOf turns an fstab read by libmount into
 * normalized folder paths, and unmountedFor picks the deepest of them holding the path and checks
 * it against the mounted volumes.
 */
#include "core/platform/Fstab.h"

#include "core/platform/LibmountTable.h"
#include "core/util/FolderPath.h"

#include <algorithm>
#include <libmount/libmount.h>

namespace tavelin {

namespace {

std::vector<std::string> mountPointsOf(const LibmountTable& table) {
    std::vector<std::string> out;
    table.forEach([&](libmnt_fs& fs) {
        const char* target = mnt_fs_get_target(&fs);
        if (target == nullptr || target[0] != '/' || mnt_fs_is_swaparea(&fs) != 0) {
            return; // swap, "none" and the like are no folders
        }
        out.push_back(FolderPath::normalized(target));
    });
    return out;
}

} // namespace

std::vector<std::string> Fstab::mountPoints(const std::string& fstabText) {
    return mountPointsOf(LibmountTable::fromText(fstabText));
}

std::string Fstab::unmountedFor(const std::string& path, const std::vector<std::string>& listed,
                                const std::vector<Volume>& mounted) {
    // The deepest listed mount point decides: when it is mounted, the files go onto it.
    std::string deepest;
    for (const auto& point : listed) {
        // Example: with / and /mnt/backup listed, /mnt/backup/x picks /mnt/backup.
        if (FolderPath::isSameOrInside(path, point) && point.size() > deepest.size()) {
            deepest = point;
        }
    }
    const bool isMounted = std::any_of(mounted.begin(), mounted.end(), [&](const Volume& v) {
        return FolderPath::normalized(v.mountPoint) == deepest;
    });
    // Empty both when no listed point holds the path and when the deepest one is mounted;
    // /mnt/backup is returned only while nothing is mounted there.
    return deepest.empty() || isMounted ? std::string() : deepest;
}

std::string Fstab::unmountedFor(const std::string& path, const std::string& fstabPath,
                                const std::vector<Volume>& mounted) {
    return unmountedFor(path, mountPointsOf(LibmountTable::fstab(fstabPath)), mounted);
}

} // namespace tavelin
