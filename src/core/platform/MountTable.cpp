/*
 * Lists the mounted volumes from the kernel's mount table through libmount and classes them. read
 * and parse hand a LibmountTable to volumesOf, which turns each entry into a Volume, drops pseudo
 * file systems and system areas unless all is set, keeps one row per mount point and moves the
 * root to the front. list also makes sure a root row exists. isUserVolume gathers the effective
 * user's name and the text of /etc/fstab and leaves the decision to UserVolumes.
 */
#include "core/platform/MountTable.h"

#include "core/platform/LibmountTable.h"
#include "core/platform/UserVolumes.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <libmount/libmount.h>
#include <pwd.h>
#include <sstream>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace tavelin {

namespace {

// Matches whole path elements: /run/media/x starts with /run/media, /runner does not start with
// /run.
bool startsWithFolder(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

std::string orEmpty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

std::vector<Volume> volumesOf(const LibmountTable& table, bool all) {
    std::vector<Volume> out;
    std::unordered_map<std::string, std::size_t> byMountPoint;
    table.forEach([&](libmnt_fs& fs) {
        // The device number becomes "major:minor" text, e.g. "8:1", the form other code compares
        // against.
        const dev_t number = mnt_fs_get_devno(&fs);
        Volume v{.mountPoint = orEmpty(mnt_fs_get_target(&fs)),
                 .fsType = orEmpty(mnt_fs_get_fstype(&fs)),
                 .device = orEmpty(mnt_fs_get_source(&fs)),
                 .deviceNumber =
                     std::to_string(major(number)) + ":" + std::to_string(minor(number))};
        if (!all && MountTable::isPseudoFileSystem(v.fsType, v.mountPoint)) {
            return;
        }
        // A later mount on the same folder hides the earlier one.
        const auto [at, added] = byMountPoint.try_emplace(v.mountPoint, out.size());
        if (added) {
            out.push_back(std::move(v));
        } else {
            out[at->second] = std::move(v);
        }
    });
    auto root =
        std::find_if(out.begin(), out.end(), [](const Volume& v) { return v.mountPoint == "/"; });
    // rotate moves the root row to the front and shifts the rows before it back by one, keeping
    // their order.
    if (root != out.end() && root != out.begin()) {
        std::rotate(out.begin(), root, root + 1);
    }
    return out;
}

} // namespace

MountTable::MountTable(std::string mountInfoPath, std::string desktopShares)
    : path_(std::move(mountInfoPath)), desktopShares_(std::move(desktopShares)) {}

bool MountTable::isUserVolume(const Volume& volume) const {
    UserVolumes::System system;
    // getpwuid_r writes the entry's strings into this buffer; when the call fails or finds no
    // entry, the user name stays empty.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        system.userName = found->pw_name;
    }
    // A missing or unreadable /etc/fstab leaves the text empty.
    std::ifstream fstab("/etc/fstab");
    std::stringstream text;
    text << fstab.rdbuf();
    system.fstabText = text.str();
    return UserVolumes::isUserVolume(volume, system);
}

std::vector<Volume> MountTable::list() const {
    auto volumes = read(path_);
    // When the table cannot be read or holds no root row, a bare / is put first, so the first row
    // of the list is always the root.
    if (volumes.empty() || volumes.front().mountPoint != "/") {
        volumes.insert(volumes.begin(),
                       Volume{.mountPoint = "/", .fsType = "", .device = "", .deviceNumber = ""});
    }
    return volumes;
}

bool MountTable::isPseudoFileSystem(const std::string& fsType, const std::string& mountPoint) {
    static const std::array<const char*, 22> pseudo = {
        "proc",       "sysfs",    "cgroup",          "cgroup2",    "devpts",      "devtmpfs",
        "mqueue",     "debugfs",  "tracefs",         "securityfs", "pstore",      "bpf",
        "autofs",     "configfs", "fusectl",         "hugetlbfs",  "binfmt_misc", "efivarfs",
        "rpc_pipefs", "nsfs",     "fuse.gvfsd-fuse", "fuse.portal"};
    // The FUSE types of the desktop's share daemon and portal are listed here, so list leaves GVfs
    // shares out.
    if (std::find(pseudo.begin(), pseudo.end(), fsType) != pseudo.end()) {
        return true;
    }
    // The system's own working areas are mounted volumes too, but nobody backs up into them;
    // /run/media holds the drives the desktop mounts for its users.
    if (startsWithFolder(mountPoint, "/run/media") && mountPoint != "/run/media") {
        return false;
    }
    // Example: /dev/shm and /run/user/1000 are dropped, while /devices is kept because the match
    // ends at a '/'.
    for (const char* area : {"/proc", "/sys", "/dev", "/run"}) {
        if (startsWithFolder(mountPoint, area)) {
            return true;
        }
    }
    return false;
}

std::vector<Volume> MountTable::read(const std::string& mountInfoPath, bool all) {
    return volumesOf(LibmountTable::mounted(mountInfoPath), all);
}

std::vector<Volume> MountTable::parse(const std::string& mountInfoText, bool all) {
    return volumesOf(LibmountTable::fromText(mountInfoText), all);
}

} // namespace tavelin
