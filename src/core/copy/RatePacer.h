#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tavelin {

// Holds a run's writes to a number of bytes per second, across all of its worker threads. Each
// piece written has its writeback started at once (the kernel would otherwise gather it and
// write it all in one burst later, at any priority), then the writer waits until the rate
// allows the piece. Time not used for writing is not saved up: a burst after a pause is paced
// as any other.
class RatePacer {
  public:
    // Elapsed time on a clock that the wall clock does not move (steady_clock in a run).
    using Now = std::function<std::chrono::microseconds()>;
    using Sleep = std::function<void(std::chrono::milliseconds)>;
    using StopCheck = std::function<bool()>;
    // Longest single sleep, so that a stop is heard soon.
    static constexpr std::chrono::milliseconds kSlice{100};

    // `bytesPerSecond` above 0. `stop` ends a wait early (the run is stopping).
    RatePacer(std::int64_t bytesPerSecond, Now now, Sleep sleep, StopCheck stop = {});
    RatePacer(const RatePacer&) = delete;
    RatePacer& operator=(const RatePacer&) = delete;

    // Bytes [from, to) of the file open as `fd` were written: starts their writeback and
    // waits as long as the rate asks. Safe from several threads.
    void wrote(int fd, std::int64_t from, std::int64_t to);

    std::int64_t bytesPerSecond() const { return bytesPerSecond_; }

  private:
    std::int64_t bytesPerSecond_;
    Now now_;
    Sleep sleep_;
    StopCheck stop_;
    std::mutex mutex_;
    // When the bytes handed out so far will have been written at the rate; in microseconds,
    // as sub-millisecond shares add up over many small files.
    std::int64_t paidUntilUs_ = 0;
};

} // namespace tavelin
