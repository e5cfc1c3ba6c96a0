/*
 * Creates a missing private file and its folder, and takes group and other access away from a file
 * that already exists.
 */
#include "core/util/PrivateFile.h"

#include "core/util/FolderPath.h"
#include "core/util/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tavelin {

Result<void> PrivateFile::ensure(const std::string& path) {
    if (const std::string folder = FolderPath::parentOf(path); !folder.empty()) {
        if (const int err = FolderPath::makeFullPath(folder, 0700); err != 0) {
            return fail(describeErrno("cannot create folder", folder, err));
        }
    }
    // With O_NOFOLLOW the open fails when the last part of the path is a symbolic link. The umask
    // can only narrow the 0600 of a new file.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return fail(describeErrno("cannot open", path, errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return fail(describeErrno("cannot read the mode of", path, errno));
    }
    // The mode is changed through the open descriptor, so it applies to the file that was checked.
    // Masking with 07700 clears only the group and other bits: 0644 becomes 0600.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), st.st_mode & 07700) != 0) {
        return fail(describeErrno("cannot make private", path, errno));
    }
    return {};
}

} // namespace tavelin
