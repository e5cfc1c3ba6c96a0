/*
 * Picks the file that holds the tasks, tells whether the user named it, and makes its folder
 * before it is opened. The environment comes in as a map rather than being read from the process.
 */
#include "core/tasks/TaskDatabaseLocation.h"

#include "core/util/FolderPath.h"

#include <sys/stat.h>

namespace tavelin {

namespace {
// A missing key reads as an empty string, so an unset variable and one set to "" count alike.
std::string get(const std::map<std::string, std::string>& env, const char* key) {
    const auto it = env.find(key);
    return it == env.end() ? std::string() : it->second;
}
} // namespace

std::string TaskDatabaseLocation::resolve(const std::string& explicitPath,
                                          const std::map<std::string, std::string>& environment,
                                          const std::string& programFolder) {
    if (!explicitPath.empty()) {
        return explicitPath;
    }
    if (auto fromEnv = get(environment, "TAVELIN_DB"); !fromEnv.empty()) {
        return fromEnv;
    }
    if (!programFolder.empty()) {
        const std::string beside = programFolder + "/tasks.db";
        struct stat st {};
        // Only a regular file counts; a folder named tasks.db beside the program falls through.
        if (::stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            return beside;
        }
    }
    std::string data = get(environment, "XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over for HOME.
    if (data.empty() || data[0] != '/') {
        data = get(environment, "HOME") + "/.local/share";
    }
    return data + "/Tavelin/tasks.db";
}

bool TaskDatabaseLocation::named(const std::string& explicitPath,
                                 const std::map<std::string, std::string>& environment) {
    return !explicitPath.empty() || !get(environment, "TAVELIN_DB").empty();
}

Result<void> TaskDatabaseLocation::prepareFolder(const std::string& databasePath) {
    const auto slash = databasePath.rfind('/');
    // No slash means a bare file name, and a slash at 0 means a file in the root, so neither has a
    // folder to make. For "/a/b/tasks.db" the folder made is "/a/b".
    if (slash == std::string::npos || slash == 0) {
        return {};
    }
    const std::string folder = databasePath.substr(0, slash);
    if (const int err = FolderPath::makeFullPath(folder, 0700); err != 0) {
        return fail(describeErrno("cannot create the folder of the task database", folder, err));
    }
    return {};
}

} // namespace tavelin
