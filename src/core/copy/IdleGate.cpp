#include "core/copy/IdleGate.h"

namespace tavelin {

IdleGate::IdleGate(Sample sample, Now now, Sleep sleep, StopCheck stop)
    : sample_(std::move(sample)), now_(std::move(now)), sleep_(std::move(sleep)),
      stop_(std::move(stop)) {
    const auto first = sample_();
    firstDisks_ = first.disks;
    firstOurs_ = first.ours;
    lastLook_ = now_();
}

std::int64_t IdleGate::othersRead() {
    const auto s = sample_();
    // Counted from the start rather than between looks: a read of the run's own counted at its
    // start in one look and on the disk in the next evens out.
    const std::int64_t others = (s.disks - firstDisks_) - (s.ours - firstOurs_);
    const std::int64_t since = others - others_;
    if (others > others_ || others_ - others > kForget) {
        others_ = others;
    }
    lastLook_ = now_();
    return since;
}

void IdleGate::pass() {
    std::lock_guard one(mutex_);
    const auto start = now_();
    if (start < goUntil_ || start - lastLook_ < kLookEvery || othersRead() <= kNoise) {
        return;
    }
    for (;;) {
        if (stop_ && stop_()) {
            return;
        }
        if (now_() - start >= kLongestWait) {
            goUntil_ = now_() + kGoAfterLongestWait;
            return;
        }
        sleep_(kQuiet);
        if (othersRead() <= kNoise) {
            return;
        }
    }
}

} // namespace tavelin
