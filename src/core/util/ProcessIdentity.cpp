#include "core/util/ProcessIdentity.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tavelin {

namespace {

std::string bootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// Field 22 of /proc/PID/stat, in clock ticks since boot; empty when there is no such process.
std::string startTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return {};
    }
    // The command name (field 2) may hold spaces and parentheses: count from its end.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i) {
        if (i == 22) {
            return field;
        }
    }
    return {};
}

} // namespace

std::string ProcessIdentity::of(pid_t pid) {
    const std::string start = startTime(pid);
    if (start.empty()) {
        return {};
    }
    return bootId() + " " + std::to_string(pid) + " " + start;
}

std::string ProcessIdentity::current() {
    return of(::getpid());
}

bool ProcessIdentity::hasEnded(const std::string& identity) {
    std::istringstream in(identity);
    std::string boot;
    long pid = 0;
    std::string start;
    if (!(in >> boot >> pid >> start) || pid <= 0) {
        return true;
    }
    if (boot != bootId()) {
        return true;
    }
    return startTime(static_cast<pid_t>(pid)) != start;
}

} // namespace tavelin
