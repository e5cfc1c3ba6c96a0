/*
 * Finds the file-system UUID of the disk volume that holds a path, which need not exist yet.
 * uuidOf climbs to the nearest existing folder, takes its device number from stat and finds the
 * device mounted under that number in the mount table. It then looks for a link to that device in
 * the by-uuid folder, and reads the superblock with libblkid only when no link matches.
 */
#include "core/platform/DiskVolumeIdentity.h"

#include "core/platform/MountTable.h"
#include "core/util/FolderListing.h"
#include "core/util/FolderPath.h"

#include <blkid/blkid.h>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tavelin {

namespace {

// realpath with a null buffer allocates the result, hence the free; a path that cannot be resolved
// gives an empty string.
std::string realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// Each entry is a link named by a UUID; the one whose target resolves to the same node as the
// device is its name. Dot entries are skipped.
std::string fromByUuid(const std::string& folder, const std::string& device) {
    FolderListing listing(folder);
    if (!listing.valid()) {
        return {};
    }
    const std::string wanted = realPath(device);
    while (const dirent* e = listing.next()) {
        if (e->d_name[0] != '.' && realPath(FolderPath::join(folder, e->d_name)) == wanted) {
            return e->d_name;
        }
    }
    return {};
}

// Reads the UUID from the file system's own superblock, which needs read access to the device
// node; any failure gives an empty string.
std::string fromSuperblock(const std::string& device) {
    struct ProbeDeleter {
        void operator()(blkid_probe p) const { blkid_free_probe(p); }
    };
    std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeDeleter> probe(
        blkid_new_probe_from_filename(device.c_str()));
    if (!probe) {
        return {};
    }
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_UUID);
    // The safe probe returns 0 only when it found one file system; nothing found or an ambiguous
    // result both end here.
    if (blkid_do_safeprobe(probe.get()) != 0) {
        return {};
    }
    const char* value = nullptr;
    if (blkid_probe_lookup_value(probe.get(), "UUID", &value, nullptr) != 0 || value == nullptr) {
        return {};
    }
    return value;
}

// The last mount of the device is the one in use.
std::string deviceWithNumber(const std::vector<Volume>& volumes, const std::string& deviceNumber) {
    std::string device;
    for (const auto& v : volumes) {
        // Device numbers are compared as "major:minor" text, e.g. "8:1".
        if (v.deviceNumber == deviceNumber) {
            device = v.device;
        }
    }
    return device;
}

} // namespace

DiskVolumeIdentity::DiskVolumeIdentity(std::string mountInfoPath, std::string byUuidFolder)
    : mountInfoPath_(std::move(mountInfoPath)), byUuidFolder_(std::move(byUuidFolder)) {}

std::string DiskVolumeIdentity::deviceOf(const std::string& mountInfoText,
                                         const std::string& deviceNumber) {
    // all is set so that pseudo file systems and system areas stay in the list and can be matched.
    return deviceWithNumber(MountTable::parse(mountInfoText, true), deviceNumber);
}

std::string DiskVolumeIdentity::uuidOf(const std::string& path) const {
    // The nearest folder that exists: an unplugged drive's mount point, or the root disk.
    std::string existing = FolderPath::normalized(path);
    struct stat st {};
    // Steps up one parent for each failed stat: for a folder on an unplugged drive this ends at
    // its mount point or above it; an empty parent ends the search with no UUID.
    while (::stat(existing.c_str(), &st) != 0) {
        existing = FolderPath::parentOf(existing);
        if (existing.empty()) {
            return {};
        }
    }
    const std::string device =
        deviceWithNumber(MountTable::read(mountInfoPath_, true),
                         std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)));
    if (!device.starts_with("/dev/")) {
        return {}; // no block device: a network or memory file system
    }
    // The links are tried first because reading them needs no access to the device node, unlike
    // fromSuperblock.
    if (std::string uuid = fromByUuid(byUuidFolder_, device); !uuid.empty()) {
        return uuid;
    }
    return fromSuperblock(device);
}

} // namespace tavelin
