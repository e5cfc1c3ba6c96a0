/*
 * Carries outcomes from the worker threads to the walking thread. post and postRecordFailure lock;
 * take skips the lock when nothing is waiting. Failures and planned copies are tagged with their
 * walk sequence and sorted by it in closeInto.
 */
#include "core/copy/OutcomeMailbox.h"

#include "core/copy/RunResult.h"

#include <algorithm>

namespace tavelin {

void OutcomeMailbox::post(std::vector<FileOutcome>& outcomes) {
    if (outcomes.empty()) {
        return;
    }
    // The outcomes are moved in under the lock, and waiting_ is set afterwards so that take finds
    // them.
    std::lock_guard lock(mutex_);
    for (auto& o : outcomes) {
        posted_.push_back(std::move(o));
    }
    waiting_.store(true, std::memory_order_release);
    outcomes.clear();
}

void OutcomeMailbox::postRecordFailure(FileFailure failure) {
    std::lock_guard lock(mutex_);
    recordFailures_.push_back(std::move(failure));
}

// The swap hands over every posted outcome and leaves posted_ with into's emptied buffer.
void OutcomeMailbox::take(std::vector<FileOutcome>& into) {
    into.clear();
    if (!waiting_.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard lock(mutex_);
    into.swap(posted_);
    waiting_.store(false, std::memory_order_relaxed);
}

void OutcomeMailbox::addFailure(std::uint64_t seq, FileFailure failure) {
    failures_.emplace_back(seq, std::move(failure));
}

void OutcomeMailbox::addPlanned(std::uint64_t seq, PlannedCopy planned) {
    planned_.emplace_back(seq, std::move(planned));
}

void OutcomeMailbox::closeInto(std::uint64_t seq, RunResult& result) {
    {
        std::lock_guard lock(mutex_);
        // Only the first record failure is used and the rest are dropped, so at most one failure
        // is added at `seq`.
        if (!recordFailures_.empty()) {
            failures_.emplace_back(seq, std::move(recordFailures_.front()));
            recordFailures_.clear();
        }
    }
    const auto bySeq = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The sort is not stable, so the relative order of entries with equal sequence numbers is
    // unspecified.
    std::sort(failures_.begin(), failures_.end(), bySeq);
    for (auto& f : failures_) {
        result.failures.push_back(std::move(f.second));
    }
    failures_.clear();
    std::sort(planned_.begin(), planned_.end(), bySeq);
    for (auto& p : planned_) {
        result.wouldCopy.push_back(std::move(p.second));
    }
    planned_.clear();
}

} // namespace tavelin
