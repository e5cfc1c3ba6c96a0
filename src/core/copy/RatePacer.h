#pragma once

#include "core/copy/IdleGate.h"
#include "core/copy/RunMode.h"
#include "core/copy/RunOrigin.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavelin {

// Holds back a run's writes, across all of its worker threads.
// - At a rate: each piece written has its writeback started at once (the kernel would otherwise
//   gather it and write it all in one burst later), then the writer waits until the rate allows
//   the piece. Time not used for writing is not saved up: a burst after a pause is paced as any
//   other.
// - A background run waits between pieces while another program reads from its disks
//   (IdleGate).
class RatePacer {
  public:
    // Elapsed time on a clock that the wall clock does not move (steady_clock in a run).
    using Now = std::function<std::chrono::microseconds()>;
    using Sleep = std::function<void(std::chrono::milliseconds)>;
    using StopCheck = std::function<bool()>;
    // Longest single sleep, so that a stop is heard soon.
    static constexpr std::chrono::milliseconds kSlice{100};

    struct Limits {
        std::int64_t bytesPerSecond = 0; // 0: no rate
        bool idleDisks = false;          // wait while others read from the run's disks
        bool operator==(const Limits&) const = default;
    };
    // What a run's writes are held to: a background run gives way to other programs' reads,
    // a rate above 0 paces any run that writes. Nothing for a run that needs neither.
    static std::optional<Limits> limitsFor(RunOrigin origin, RunMode mode,
                                           std::int64_t bytesPerSecond);
    // The reads from the disks that hold `folders` (or, for one not made yet, its nearest
    // folder that is); empty when none is on a disk.
    static IdleGate::Sample diskReadsOf(const std::vector<std::string>& folders);

    // `stop` ends a wait early (the run is stopping). `diskReads`: what the idle disks are
    // told by (none: no waiting for them).
    RatePacer(Limits limits, Now now, Sleep sleep, StopCheck stop = {},
              IdleGate::Sample diskReads = {});
    // Writes held to `bytesPerSecond` (above 0).
    RatePacer(std::int64_t bytesPerSecond, Now now, Sleep sleep, StopCheck stop = {});
    RatePacer(const RatePacer&) = delete;
    RatePacer& operator=(const RatePacer&) = delete;

    // Bytes [from, to) of the file open as `fd` were written: starts their writeback and waits
    // as long as the rate and the disks ask. Safe from several threads.
    void wrote(int fd, std::int64_t from, std::int64_t to);

    std::int64_t bytesPerSecond() const { return limits_.bytesPerSecond; }
    bool waitsForIdleDisks() const { return gate_.has_value(); }

  private:
    void pace(std::int64_t bytes);

    Limits limits_;
    Now now_;
    Sleep sleep_;
    StopCheck stop_;
    std::optional<IdleGate> gate_;
    std::mutex mutex_;
    // When the bytes handed out so far will have been written at the rate; in microseconds,
    // as sub-millisecond shares add up over many small files.
    std::int64_t paidUntilUs_ = 0;
};

} // namespace tavelin
