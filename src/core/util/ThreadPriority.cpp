/*
 * Gets and sets one thread's I/O priority through raw syscalls, and its nice value through
 * getpriority and setpriority. Each failure becomes an Error that names the thread and gives
 * strerror's text.
 */
#include "core/util/ThreadPriority.h"

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavelin {

namespace {
// As in <linux/ioprio.h>, whose inline helpers do not build outside the kernel.
constexpr int kWhoProcess = 1;
// The class sits above bit 13, and the level is in the 13 bits below it.
constexpr int kClassShift = 13;
constexpr int kLevelMask = (1 << kClassShift) - 1;

std::string failed(const std::string& operation, pid_t thread, int err) {
    return "cannot " + operation + " of thread " + std::to_string(thread) + ": " +
           std::strerror(err);
}
} // namespace

pid_t ThreadPriority::currentThread() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

int ThreadPriority::ioPriority(int ioClass, int level) {
    // Best-effort class 2 at level 4 gives (2 << 13) | 4 = 16388, and ioClassOf(16388) gives 2
    // back.
    return (ioClass << kClassShift) | (level & kLevelMask);
}

int ThreadPriority::ioClassOf(int ioPriority) {
    return (ioPriority >> kClassShift) & 0x7;
}

// glibc has no wrapper for either I/O priority call.
Result<void> ThreadPriority::setIoPriority(pid_t thread, int ioPriority) const {
    // Given a thread id with this "process" selector, the call acts on that one thread only.
    if (::syscall(SYS_ioprio_set, kWhoProcess, thread, ioPriority) != 0) {
        return fail(failed("set the I/O priority", thread, errno));
    }
    return {};
}

Result<int> ThreadPriority::ioPriorityOf(pid_t thread) const {
    const long value = ::syscall(SYS_ioprio_get, kWhoProcess, thread);
    if (value < 0) {
        return fail(failed("read the I/O priority", thread, errno));
    }
    return static_cast<int>(value);
}

Result<void> ThreadPriority::setNice(pid_t thread, int nice) const {
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) != 0) {
        return fail(failed("set the nice value", thread, errno));
    }
    return {};
}

Result<int> ThreadPriority::niceOf(pid_t thread) const {
    errno = 0; // -1 is a valid nice value
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    // A -1 return is a failure only if errno was set by the call.
    if (nice == -1 && errno != 0) {
        return fail(failed("read the nice value", thread, errno));
    }
    return nice;
}

} // namespace tavelin
