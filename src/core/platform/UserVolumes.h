#pragma once

#include "core/platform/Volume.h"

#include <string>

namespace tavelin {

// Which mounted volumes are the user's own to back up onto, as the desktop's disk service
// (udisks) shows them to the user: a volume mounted for the user under /media/USER or
// /run/media/USER, one that fstab marks "x-gvfs-show", or one on a removable device (a medium
// that can be taken out, or a disk on USB, FireWire or an SD card slot). A system partition
// (/boot/efi), a container's or sandbox's mount or a second fixed disk is none of these.
class UserVolumes {
  public:
    struct System {
        std::string userName;
        // The kernel's device tree (/sys): dev/block/MAJOR:MINOR leads to the device.
        std::string sysfsRoot = "/sys";
        // The text of /etc/fstab.
        std::string fstabText;
    };

    static bool isUserVolume(const Volume& volume, const System& system);
    // The device of "MAJOR:MINOR" can be taken out or hangs on a hot-plug bus.
    static bool isRemovableDevice(const std::string& deviceNumber, const std::string& sysfsRoot);
    // 1 when the fstab entry for `mountPoint` asks the desktop to show it, 0 when it asks to
    // hide it, -1 when it says neither.
    static int fstabShows(const std::string& mountPoint, const std::string& fstabText);
};

} // namespace tavelin
