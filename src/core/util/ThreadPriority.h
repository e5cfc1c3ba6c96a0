#pragma once

#include "core/util/Error.h"

#include <sys/types.h>

namespace tavelin {

// The two knobs that decide how much of the machine one thread gets: its I/O class (the
// block layer's scheduler honours it) and its nice value (per thread on Linux). Virtual so that
// a test can make them fail as an unprivileged or confined process would.
class ThreadPriority {
  public:
    static constexpr int kIoClassNone = 0;
    static constexpr int kIoClassBestEffort = 2;
    static constexpr int kIoClassIdle = 3;
    static constexpr int kLowestNice = 19;

    virtual ~ThreadPriority() = default;

    static pid_t currentThread();
    // An I/O priority as the kernel encodes it, and back.
    static int ioPriority(int ioClass, int level);
    static int ioClassOf(int ioPriority);

    virtual Result<void> setIoPriority(pid_t thread, int ioPriority) const;
    virtual Result<int> ioPriorityOf(pid_t thread) const;
    virtual Result<void> setNice(pid_t thread, int nice) const;
    virtual Result<int> niceOf(pid_t thread) const;
};

} // namespace tavelin
