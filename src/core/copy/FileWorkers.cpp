/*
 * A fixed set of threads drains a bounded deque of batches under one mutex. workAvailable_ wakes
 * workers when a batch arrives or closing begins. progress_ wakes a caller waiting in submit() or
 * finish() when a worker takes or ends a batch, or when nudge() sets nudged_. Waiting callers also
 * wake every 20 ms and run whileWaiting with the lock released.
 */
#include "core/copy/FileWorkers.h"

#include <algorithm>
#include <chrono>
#include <latch>

namespace tavelin {

namespace {
constexpr auto kWaitSlice = std::chrono::milliseconds(20);
}

FileWorkers::FileWorkers(unsigned threads, std::size_t maxQueued, const Started& started)
    : maxQueued_(maxQueued), started_(started) {
    if (threads == 0) {
        // hardware_concurrency() may report 0; the clamp still gives 2 to 4 threads.
        threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    }
    // The threads hold `started` and `ready` by reference, so the constructor must not return
    // before each has used them.
    std::latch ready(threads);
    for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this, &started, &ready] {
            if (started) {
                started();
            }
            ready.count_down();
            work();
        });
    }
    ready.wait();
}

FileWorkers::~FileWorkers() {
    {
        std::lock_guard lock(mutex_);
        // Workers quit only on an empty queue, so batches still queued run before the joins
        // return.
        closing_ = true;
    }
    workAvailable_.notify_all();
    for (auto& t : threads_) {
        t.join();
    }
}

void FileWorkers::work() {
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            workAvailable_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            batch = std::move(queue_.front());
            queue_.pop_front();
            // Counted before the lock drops, so finish() never sees an empty queue and no running
            // batch while this one is about to run.
            ++running_;
        }
        progress_.notify_all();
        batch();
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        progress_.notify_all();
    }
}

std::thread FileWorkers::startThread(std::function<void()> body) const {
    // Copies started_ and body into the thread.
    return std::thread([started = started_, body = std::move(body)] {
        if (started) {
            started();
        }
        body();
    });
}

void FileWorkers::nudge() {
    {
        std::lock_guard lock(mutex_);
        nudged_ = true;
    }
    progress_.notify_all();
}

void FileWorkers::submit(Batch batch, const Waiting& whileWaiting) {
    std::unique_lock lock(mutex_);
    while (queue_.size() >= maxQueued_) {
        progress_.wait_for(lock, kWaitSlice,
                           [this] { return nudged_ || queue_.size() < maxQueued_; });
        // Cleared so the next wait does not return at once; whileWaiting runs unlocked so workers
        // keep going meanwhile.
        nudged_ = false;
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
    queue_.push_back(std::move(batch));
    lock.unlock();
    workAvailable_.notify_one();
}

void FileWorkers::finish(const Waiting& whileWaiting) {
    std::unique_lock lock(mutex_);
    // Both conditions are needed: an empty queue alone still leaves batches running.
    while (!queue_.empty() || running_ != 0) {
        progress_.wait_for(lock, kWaitSlice,
                           [this] { return nudged_ || (queue_.empty() && running_ == 0); });
        nudged_ = false;
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
}

} // namespace tavelin
