#pragma once

#include "core/copy/TempFile.h"

#include <filesystem>
#include <string>
#include <sys/xattr.h>
#include <vector>

namespace tavelin::test {

// Every file below `root` that still carries the temporary's mark. The mark only tells
// temporaries apart: a placed file that kept it would carry it on to other machines (rsync -X,
// tar --xattrs) and be taken for a temporary.
inline std::vector<std::string> markedFiles(const std::string& root) {
    std::vector<std::string> marked;
    if (!std::filesystem::exists(root)) {
        return marked;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        char value[256];
        if (entry.is_regular_file() &&
            ::lgetxattr(entry.path().c_str(), TempFile::kMarkAttribute, value, sizeof value) >= 0) {
            marked.push_back(entry.path().lexically_relative(root).string());
        }
    }
    return marked;
}

} // namespace tavelin::test
