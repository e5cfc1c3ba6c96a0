/*
 * Decides whether a mounted volume counts as the user's own, in a fixed order. The root folder
 * never does. An fstab show or hide option on its mount point decides outright. A mount point
 * inside /media/USER or /run/media/USER does. Otherwise the device must be removable or sit on a
 * hot-plug bus, which is read from sysfs. The user name, fstab text and sysfs root all come in
 * through System.
 */
#include "core/platform/UserVolumes.h"

#include "core/platform/LibmountTable.h"
#include "core/util/FolderPath.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <libmount/libmount.h>
#include <memory>

namespace tavelin {

namespace {

// Strictly inside: path must be at least two characters longer than folder, so neither the folder
// itself nor the folder with a trailing slash counts.
bool below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() + 1 && FolderPath::isSameOrInside(path, folder);
}

// Empty when the file cannot be opened or has no text.
std::string firstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

int UserVolumes::fstabShows(const std::string& mountPoint, const std::string& fstabText) {
    const std::string wanted = FolderPath::normalized(mountPoint);
    int shows = -1;
    // Every entry for the mount point is looked at, and a later one overwrites an earlier one's
    // answer; an entry with neither option leaves it unchanged.
    LibmountTable::fromText(fstabText).forEach([&](libmnt_fs& fs) {
        const char* point = mnt_fs_get_target(&fs);
        const char* options = mnt_fs_get_options(&fs);
        if (point == nullptr || options == nullptr || FolderPath::normalized(point) != wanted) {
            return;
        }
        const auto has = [&](const char* name) {
            // mnt_optstr_get_option returns 0 when the option is present in the comma-separated
            // option string.
            return mnt_optstr_get_option(options, name, nullptr, nullptr) == 0;
        };
        // Within one entry a hide option wins over x-gvfs-show.
        if (has("x-gvfs-hide") || has("x-udisks-hide")) {
            shows = 0;
        } else if (has("x-gvfs-show")) {
            shows = 1;
        }
    });
    return shows;
}

bool UserVolumes::isRemovableDevice(const std::string& deviceNumber, const std::string& sysfsRoot) {
    if (deviceNumber.empty()) {
        return false;
    }
    // sysfs holds a link for each block device number that leads into the device tree; realpath
    // resolves it to the device's own folder.
    const std::string link = sysfsRoot + "/dev/block/" + deviceNumber;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(link.c_str(), nullptr),
                                                           &std::free);
    if (real == nullptr) {
        return false; // no block device behind it (tmpfs, FUSE, a network share)
    }
    std::string device = real.get();
    // A partition's own folder says nothing about the medium: its disk's does.
    if (std::ifstream(device + "/partition").good()) {
        device = FolderPath::parentOf(device);
    }
    // The kernel writes "1" to this file for media that can be taken out.
    if (firstLine(device + "/removable") == "1") {
        return true;
    }
    // The buses of disks that are plugged in and out while the machine runs.
    for (const char* bus : {"/usb", "/firewire", "/ieee1394", "/mmc_host/"}) {
        // The resolved path lists the buses the device hangs on, so a match anywhere in it counts.
        if (device.find(bus) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool UserVolumes::isUserVolume(const Volume& volume, const System& system) {
    const std::string point = FolderPath::normalized(volume.mountPoint);
    if (point == "/") {
        return false;
    }
    const int fstab = fstabShows(point, system.fstabText);
    // An fstab answer overrides the media folders and the device check.
    if (fstab >= 0) {
        return fstab == 1;
    }
    // Without a user name the media folders are not checked.
    if (!system.userName.empty() && (below(point, "/media/" + system.userName) ||
                                     below(point, "/run/media/" + system.userName))) {
        return true;
    }
    return isRemovableDevice(volume.deviceNumber, system.sysfsRoot);
}

} // namespace tavelin
