/*
 * Remembers, for one run, the device pairs for which the kernel's copy was refused and the devices
 * for which unnamed temporaries were refused. Checks stay lock-free until the first refusal, and
 * after that they search the lists under the mutex.
 */
#include "core/copy/KernelRefusals.h"

#include <algorithm>

namespace tavelin {

bool KernelRefusals::copyRefused(dev_t from, dev_t to) const {
    // The acquire load pairs with the release stores in the refuse methods.
    if (!any_.load(std::memory_order_acquire)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    return std::find(copy_.begin(), copy_.end(), std::pair{from, to}) != copy_.end();
}

void KernelRefusals::refuseCopy(dev_t from, dev_t to) {
    std::lock_guard lock(mutex_);
    // Each pair is stored once, so the linear search stays short.
    if (std::find(copy_.begin(), copy_.end(), std::pair{from, to}) == copy_.end()) {
        copy_.emplace_back(from, to);
    }
    any_.store(true, std::memory_order_release);
}

bool KernelRefusals::unnamedRefused(dev_t dev) const {
    if (!any_.load(std::memory_order_acquire)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    return std::find(unnamed_.begin(), unnamed_.end(), dev) != unnamed_.end();
}

void KernelRefusals::refuseUnnamed(dev_t dev) {
    std::lock_guard lock(mutex_);
    if (std::find(unnamed_.begin(), unnamed_.end(), dev) == unnamed_.end()) {
        unnamed_.push_back(dev);
    }
    any_.store(true, std::memory_order_release);
}

} // namespace tavelin
