#include "core/copy/RatePacer.h"

#include <algorithm>
#include <fcntl.h>

namespace tavelin {

RatePacer::RatePacer(std::int64_t bytesPerSecond, Now now, Sleep sleep, StopCheck stop)
    : bytesPerSecond_(std::max<std::int64_t>(bytesPerSecond, 1)), now_(std::move(now)),
      sleep_(std::move(sleep)), stop_(std::move(stop)) {}

void RatePacer::wrote(int fd, std::int64_t from, std::int64_t to) {
    if (to <= from) {
        return;
    }
    // Writeback starts now, in the background; the wait below gives it the time to finish.
    // Where the file system cannot (EINVAL, ESPIPE), pacing alone still holds the rate.
    if (fd >= 0) {
        (void)::sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE);
    }
    const std::int64_t bytes = to - from;
    std::int64_t until = 0;
    {
        std::lock_guard lock(mutex_);
        const std::int64_t nowUs = now_().count();
        // Whole seconds and the rest apart: no overflow for any file size.
        const std::int64_t costUs = bytes / bytesPerSecond_ * 1'000'000 +
                                    bytes % bytesPerSecond_ * 1'000'000 / bytesPerSecond_;
        paidUntilUs_ = std::max(paidUntilUs_, nowUs) + costUs;
        until = paidUntilUs_;
    }
    for (;;) {
        if (stop_ && stop_()) {
            return;
        }
        const std::int64_t nowUs = now_().count();
        const std::int64_t leftMs = (until - nowUs) / 1000;
        if (leftMs <= 0) {
            return;
        }
        sleep_(std::min(std::chrono::milliseconds(leftMs), kSlice));
    }
}

} // namespace tavelin
