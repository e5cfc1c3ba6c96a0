#pragma once

#include "core/util/UniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <expected>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tavelin {

// Replaced destination files kept in a folder of their own, `.tavelin-versions`, inside the
// folder the files are copied into, with the same sub-folders. A kept version is the old file
// itself (a second name for it, made before the new file takes its place), named after the
// original with the replaced file's time before the extension: "report 2026-12-11 101500.txt".
// Each kept version has a line in the record file (VersionRecord) at the versions folder's top.
class KeptVersions {
  public:
    static constexpr std::string_view kFolder = ".tavelin-versions";
    static constexpr std::string_view kRecord = ".tavelin-record";
    // errno value of a versions folder that is a symbolic link (told apart from the rest).
    static constexpr int kFolderIsLink = ELOOP;

    // The name of a kept version of `name` last changed at `modified` (local time); `counter`
    // above 1 tells apart two versions of one second: "report 2026-12-11 101500 (2).txt".
    // A name that would not fit NAME_MAX loses the end of its stem (on a character boundary).
    static std::string versionName(std::string_view name, std::time_t modified, int counter = 1);
    // `name` has the form versionName() gives.
    static bool isVersionName(std::string_view name);
    // A change time on this file system tells when a version was kept (its second name was
    // made then). Not so where the change time is the modification time (FAT, exFAT, FUSE).
    static bool changeTimeIsKeptTime(int dirFd);

    // Opens the versions folder `name` in `parentFd`, made with `mode` when missing, never
    // through a link (kFolderIsLink). An existing one more open than `mode` is narrowed.
    static std::expected<UniqueFd, int> openFolder(int parentFd, const char* name, mode_t mode);

    // Removes the kept versions under the destination `baseFd`'s versions folder that were
    // kept more than `days` days before `now` (the only files this program ever deletes, and
    // only when asked). A version whose kept time is unknown stays. Returns how many went.
    static int prune(int baseFd, int days, std::int64_t now);
};

} // namespace tavelin
