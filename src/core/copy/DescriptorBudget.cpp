/*
 * Derives a descriptor budget from the process's soft open-file limit and hands out slots by
 * atomically counting up to most_. Each Slot gives its count back when released or destroyed.
 */
#include "core/copy/DescriptorBudget.h"

#include <algorithm>
#include <sys/resource.h>

namespace tavelin {

std::size_t DescriptorBudget::fromOpenFileLimit(std::size_t cap, std::size_t reserved) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return cap;
    }
    const auto soft = static_cast<std::size_t>(limit.rlim_cur);
    return soft > reserved ? std::min(cap, soft - reserved) : 0;
}

DescriptorBudget::Slot DescriptorBudget::take() {
    std::size_t used = used_.load(std::memory_order_relaxed);
    while (used < most_) {
        // A failed exchange reloads used, so the loop retries until it wins a slot or sees the
        // count at most_.
        if (used_.compare_exchange_weak(used, used + 1, std::memory_order_relaxed)) {
            return Slot(this);
        }
    }
    return Slot();
}

void DescriptorBudget::Slot::release() {
    if (owner_ != nullptr) {
        owner_->used_.fetch_sub(1, std::memory_order_relaxed);
        owner_ = nullptr;
    }
}

} // namespace tavelin
