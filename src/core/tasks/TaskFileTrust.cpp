#include "core/tasks/TaskFileTrust.h"

#include "core/util/FolderPath.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace tavelin {

namespace {

std::string modeText(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

// Why the level called `name` (looked at without following a link there) may not be trusted;
// empty when it may.
std::string fault(const std::string& name, const struct stat& st, uid_t user) {
    if (st.st_uid != user && st.st_uid != 0) {
        return name + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    }
    if (S_ISLNK(st.st_mode)) {
        return {};
    }
    const bool sharedWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (sharedWrite && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0)) {
        return name + " can be changed by other users (mode " + modeText(st.st_mode) + ")";
    }
    return {};
}

// Every level of `path` from the file up to the root; levels that do not exist yet are
// skipped (they will be made by this user).
std::string chainFault(const std::string& path, uid_t user) {
    std::string level = path;
    bool first = true;
    for (;;) {
        struct stat st {};
        if (::lstat(level.c_str(), &st) == 0) {
            const std::string name = S_ISLNK(st.st_mode) ? "the link '" + level + "'"
                                     : first             ? std::string("it")
                                                         : "the folder '" + level + "'";
            if (auto why = fault(name, st, user); !why.empty()) {
                return why;
            }
        }
        first = false;
        const std::string parent = FolderPath::parentOf(level);
        if (parent.empty() || parent == level) {
            return {};
        }
        level = parent;
    }
}

// The path with every link resolved; for a file that does not exist yet, its nearest existing
// folder's resolved path.
std::string resolved(const std::string& path) {
    std::string level = path;
    std::string missing;
    for (;;) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(level.c_str(), nullptr),
                                                         &std::free);
        if (real) {
            return missing.empty() ? std::string(real.get())
                                   : FolderPath::join(real.get(), missing);
        }
        const std::string parent = FolderPath::parentOf(level);
        if (parent.empty() || parent == level) {
            return {};
        }
        const std::string name = level.substr(parent.size() + (parent == "/" ? 0 : 1));
        missing = missing.empty() ? name : FolderPath::join(name, missing);
        level = parent;
    }
}

} // namespace

Result<void> TaskFileTrust::check(const std::string& path, uid_t user) {
    const std::string written = FolderPath::normalized(path);
    std::string why = chainFault(written, user);
    if (why.empty()) {
        if (const std::string real = resolved(written); !real.empty() && real != written) {
            why = chainFault(real, user);
        }
    }
    // A journal another user made beside the file would be applied to it on opening.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (!why.empty()) {
            break;
        }
        struct stat st {};
        const std::string journal = written + suffix;
        if (::lstat(journal.c_str(), &st) == 0) {
            why = fault("its journal '" + journal + "'", st, user);
        }
    }
    if (why.empty()) {
        return {};
    }
    return fail("refusing task file '" + path + "': " + why, Error::Kind::Database);
}

} // namespace tavelin
