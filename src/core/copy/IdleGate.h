#pragma once

#include "core/platform/DiskReads.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tavelin {

// Holds a background run while another program reads from its disks. The idle I/O class alone
// does not: a disk scheduler that honours it (mq-deadline) holds the run's requests only while
// another's is pending, and sends them all in the gap before the next one, which then waits
// behind them in the disk. So between two pieces of work the run looks whether anyone else has
// read from its disks since it last looked, and if so waits until they have been quiet for a
// while. A disk that is never quiet still lets the run go on for kGoAfterLongestWait after each
// kLongestWait (a twentieth of the time): a run that never ends is a backup that never happens.
class IdleGate {
  public:
    using Sample = std::function<DiskReads::Sample()>;
    // Elapsed time on a clock that the wall clock does not move.
    using Now = std::function<std::chrono::microseconds()>;
    using Sleep = std::function<void(std::chrono::milliseconds)>;
    using StopCheck = std::function<bool()>;

    // Looked at no more often than this while the disks are quiet (reading the counts costs).
    static constexpr std::chrono::milliseconds kLookEvery{10};
    // The quiet a run waits for, looked at in slices of this length.
    static constexpr std::chrono::milliseconds kQuiet{100};
    static constexpr std::chrono::milliseconds kLongestWait{2000};
    static constexpr std::chrono::milliseconds kGoAfterLongestWait{100};
    // Reads by others up to this much are no sign of a program at work: the counts of the
    // run's own reads come at their start, the disk's at their end.
    static constexpr std::int64_t kNoise = 32 << 10;
    // The run's own reads counted beyond what its disks show (reads from elsewhere: a network
    // share) are forgotten past this much, so that they hide no more than this of others'.
    static constexpr std::int64_t kForget = 64 << 20;

    IdleGate(Sample sample, Now now, Sleep sleep, StopCheck stop = {});
    IdleGate(const IdleGate&) = delete;
    IdleGate& operator=(const IdleGate&) = delete;

    // Returns when the run may go on: its disks are quiet, it waited kLongestWait (or did not
    // long ago), or it is stopping. Safe from several threads; while one waits, the others wait
    // with it.
    void pass();

  private:
    // Bytes others read since the last look.
    std::int64_t othersRead();

    Sample sample_;
    Now now_;
    Sleep sleep_;
    StopCheck stop_;
    std::mutex mutex_;
    std::int64_t others_ = 0; // read by others since the start, the most seen
    std::int64_t firstDisks_;
    std::int64_t firstOurs_;
    std::chrono::microseconds lastLook_{};
    std::chrono::microseconds goUntil_{}; // after a longest wait, no look until then
};

} // namespace tavelin
