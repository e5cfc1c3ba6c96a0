/*
 * Lowers a background run's threads to the idle I/O class and the lowest CPU priority, and puts
 * the calling thread's readable I/O priority and nice value back when the object is destroyed. A
 * person's run changes nothing.
 */
#include "core/copy/RunPriority.h"

#include "core/util/ThreadPriority.h"

namespace tavelin {

RunPriority::RunPriority(RunOrigin origin, const ThreadPriority& calls)
    : origin_(origin), calls_(calls), caller_(ThreadPriority::currentThread()) {
    if (origin_ != RunOrigin::Background) {
        return;
    }
    // Only the values that could be read are kept, so the destructor restores just those.
    if (auto io = calls_.ioPriorityOf(caller_)) {
        callerIoPriority_ = *io;
    }
    if (auto nice = calls_.niceOf(caller_)) {
        callerNice_ = *nice;
    }
    lower(caller_);
}

RunPriority::~RunPriority() {
    if (origin_ != RunOrigin::Background) {
        return;
    }
    // Restore failures are ignored.
    if (callerIoPriority_) {
        (void)calls_.setIoPriority(caller_, *callerIoPriority_);
    }
    if (callerNice_) {
        (void)calls_.setNice(caller_, *callerNice_);
    }
}

void RunPriority::lowerThisThread() {
    if (origin_ == RunOrigin::Background) {
        lower(ThreadPriority::currentThread());
    }
}

void RunPriority::lower(pid_t thread) {
    // Both calls are always made, so a failed I/O change still leaves the nice value lowered.
    auto io =
        calls_.setIoPriority(thread, ThreadPriority::ioPriority(ThreadPriority::kIoClassIdle, 0));
    auto nice = calls_.setNice(thread, ThreadPriority::kLowestNice);
    if (io && nice) {
        return;
    }
    // Worker threads can fail at once; only the first message is kept, and it is the I/O error
    // when that call failed.
    std::lock_guard lock(mutex_);
    if (failure_.empty()) {
        failure_ = (io ? nice.error() : io.error()).message;
    }
}

std::string RunPriority::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

} // namespace tavelin
