/*
 * Resolves command-line paths against the working folder and tells whether two paths reach the
 * same existing folder.
 */
#include "cli/Paths.h"

#include "core/util/FolderPath.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin::cli {

std::string Paths::absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') {
        return path;
    }
    char cwd[PATH_MAX];
    // If the working folder can't be read, the path is returned relative, as typed.
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
        return path;
    }
    std::string rel = path;
    // Example: in /home/u, "././docs" is cut to "docs" and then joined to /home/u.
    while (rel.starts_with("./")) {
        rel.erase(0, 2);
    }
    if (rel == ".") {
        return cwd;
    }
    return FolderPath::join(cwd, rel);
}

bool Paths::sameFolder(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    // Compares device and inode numbers, so a symlink or another spelling of the same folder
    // counts as the same. Only a's type is tested, because an equal inode on the same device means
    // b is that folder too.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace tavelin::cli
