/*
 * Implements the non-virtual parts of Volumes on top of list(), isUserVolume and isAvailable,
 * which subclasses supply or override. The default isAvailable checks access rights on the mount
 * point itself.
 */
#include "core/platform/Volumes.h"

#include "core/util/FolderPath.h"

#include <unistd.h>

namespace tavelin {

bool Volumes::isMountPoint(const std::string& path) const {
    const std::string wanted = FolderPath::normalized(path);
    for (const auto& v : list()) {
        if (FolderPath::normalized(v.mountPoint) == wanted) {
            return true;
        }
    }
    return false;
}

std::string Volumes::firstStartDestination(const std::string& source) const {
    const auto volumes = list();
    // The volume that holds the source: the deepest mount point it lies at or under.
    std::string own;
    for (const auto& v : volumes) {
        // Keeps the longest mount point that contains source. With "/" and "/home" listed, source
        // /home/bob gives "/home".
        if (FolderPath::isSameOrInside(source, v.mountPoint) && v.mountPoint.size() > own.size()) {
            own = v.mountPoint;
        }
    }
    for (const auto& v : volumes) {
        // The first volume in list() order that qualifies wins.
        if (v.mountPoint != own && isUserVolume(v) && isAvailable(v.mountPoint)) {
            return v.mountPoint;
        }
    }
    return source;
}

} // namespace tavelin

namespace tavelin {

bool Volumes::isAvailable(const std::string& mountPoint) const {
    // Needs read and search rights to list and enter the folder; access also fails when the mount
    // point is gone.
    return ::access(mountPoint.c_str(), R_OK | X_OK) == 0;
}

} // namespace tavelin
