/*
 * Slows the copy's writes to a byte rate and, for background runs, holds them behind an IdleGate
 * while others use the disks. limitsFor decides whether any pacing applies at all, and diskReadsOf
 * finds the devices that the gate watches. Every write reports its range to wrote(), which starts
 * writeback, waits out the cost at the rate, and then passes the gate.
 */
#include "core/copy/RatePacer.h"

#include "core/util/FolderPath.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace tavelin {

std::optional<RatePacer::Limits> RatePacer::limitsFor(RunOrigin origin, RunMode mode,
                                                      std::int64_t bytesPerSecond) {
    if (mode != RunMode::Copy) {
        return std::nullopt; // writes nothing
    }
    // A negative rate becomes 0. Limits{} means no rate and no idle-disk wait; for example, a
    // foreground copy with rate 0 gets no pacer.
    const Limits limits{std::max<std::int64_t>(bytesPerSecond, 0), origin == RunOrigin::Background};
    if (limits == Limits{}) {
        return std::nullopt;
    }
    return limits;
}

IdleGate::Sample RatePacer::diskReadsOf(const std::vector<std::string>& folders) {
    std::vector<dev_t> devices;
    for (std::string folder : folders) {
        struct stat st {};
        // A folder that does not exist yet is replaced by its nearest existing parent; if none
        // exists, the folder adds no device.
        while (::stat(folder.c_str(), &st) != 0 && !folder.empty()) {
            folder = FolderPath::parentOf(folder);
        }
        if (!folder.empty()) {
            devices.push_back(st.st_dev);
        }
    }
    auto reads = std::make_shared<const DiskReads>(devices);
    // With no disk to watch, the sample is empty and the constructor builds no gate.
    if (reads->empty()) {
        return {};
    }
    return [reads] { return reads->sample(); };
}

RatePacer::RatePacer(Limits limits, Now now, Sleep sleep, StopCheck stop,
                     IdleGate::Sample diskReads)
    : limits_(limits), now_(std::move(now)), sleep_(std::move(sleep)), stop_(std::move(stop)) {
    if (limits_.idleDisks && diskReads) {
        gate_.emplace(std::move(diskReads), now_, sleep_, stop_);
    }
}

// The rate is kept at 1 or above because pace divides by it.
RatePacer::RatePacer(std::int64_t bytesPerSecond, Now now, Sleep sleep, StopCheck stop)
    : RatePacer(Limits{std::max<std::int64_t>(bytesPerSecond, 1), false}, std::move(now),
                std::move(sleep), std::move(stop)) {}

void RatePacer::wrote(int fd, std::int64_t from, std::int64_t to) {
    if (to <= from) {
        return;
    }
    if (limits_.bytesPerSecond > 0) {
        // Writeback starts now, in the background; the wait below gives it the time to finish.
        // Where the file system cannot (EINVAL, ESPIPE), pacing alone still holds the rate.
        if (fd >= 0) {
            (void)::sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE);
        }
        pace(to - from);
    }
    if (gate_) {
        gate_->pass();
    }
}

void RatePacer::pace(std::int64_t bytes) {
    const std::int64_t rate = limits_.bytesPerSecond;
    std::int64_t until = 0;
    {
        std::lock_guard lock(mutex_);
        const std::int64_t nowUs = now_().count();
        // Whole seconds and the rest apart: no overflow for any file size.
        const std::int64_t costUs = bytes / rate * 1'000'000 + bytes % rate * 1'000'000 / rate;
        // A pacer that has fallen behind restarts from now, so idle time is never saved up as
        // credit for a later burst.
        paidUntilUs_ = std::max(paidUntilUs_, nowUs) + costUs;
        until = paidUntilUs_;
    }
    for (;;) {
        if (stop_ && stop_()) {
            return;
        }
        const std::int64_t nowUs = now_().count();
        // Less than a whole millisecond left counts as done.
        const std::int64_t leftMs = (until - nowUs) / 1000;
        if (leftMs <= 0) {
            return;
        }
        // Sleeping in slices of at most kSlice lets a stop request end the wait early.
        sleep_(std::min(std::chrono::milliseconds(leftMs), kSlice));
    }
}

} // namespace tavelin
