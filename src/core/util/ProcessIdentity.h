#pragma once

#include <string>
#include <sys/types.h>

namespace tavelin {

// Names a process so that another can tell later whether it still runs: the boot, the
// process id and the process's start time (a reused id has another start time).
class ProcessIdentity {
  public:
    // "BOOT_ID PID START" of the calling process.
    static std::string current();
    // The same for any process; empty when it does not exist.
    static std::string of(pid_t pid);
    // True when the process named by `identity` (from current()) is known to have ended: this
    // machine rebooted since, or no process with that id and start time exists.
    static bool hasEnded(const std::string& identity);
};

} // namespace tavelin
