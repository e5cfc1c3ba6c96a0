#pragma once

#include "core/copy/RunOrigin.h"

#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tavelin {

class ThreadPriority;

// The priority of one run's threads. A background run puts each of its threads in the idle
// I/O class (it reads and writes only when the disk has nothing else to do) at the lowest CPU
// priority; a person's run keeps the normal ones. Lowering that fails (a confined process) is
// kept as the run's one note and the run goes on at the normal priority.
class RunPriority {
  public:
    // Lowers the calling thread for a background run, until the end of the run.
    RunPriority(RunOrigin origin, const ThreadPriority& calls);
    // Puts the calling thread back as it was. A nice value may stay low: raising it again
    // needs a privilege most users lack (serve runs only background runs; the window gives
    // each run its own thread).
    ~RunPriority();
    RunPriority(const RunPriority&) = delete;
    RunPriority& operator=(const RunPriority&) = delete;

    // Called by each worker thread of the run as it starts; safe from several threads.
    void lowerThisThread();
    // The first failure to lower a thread; empty when there was none.
    std::string failure() const;

  private:
    void lower(pid_t thread);

    RunOrigin origin_;
    const ThreadPriority& calls_;
    pid_t caller_;
    std::optional<int> callerIoPriority_;
    std::optional<int> callerNice_;
    mutable std::mutex mutex_;
    std::string failure_;
};

} // namespace tavelin
