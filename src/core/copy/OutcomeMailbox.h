#pragma once

#include "core/copy/FileFailure.h"
#include "core/copy/FileOutcome.h"
#include "core/copy/PlannedCopy.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace tavelin {

struct RunResult;

// Outcomes on their way from the workers and the flushing thread back to the walking thread,
// which alone counts and reports them; failures and planned copies are put back in the walk's
// order at the end.
//
// Locking: the mailbox owns one mutex, for what is posted and not yet taken. The walking
// thread's side (take, the ordered lists) is not locked: that thread alone touches it.
class OutcomeMailbox {
  public:
    // Any thread: hands `outcomes` over (and leaves it empty).
    void post(std::vector<FileOutcome>& outcomes);
    // Any thread: the version record could not be written. Only the first is kept: every
    // later write failed the same way.
    void postRecordFailure(FileFailure failure);

    // Walking thread: the outcomes posted since the last call, in `into` (empty when none).
    void take(std::vector<FileOutcome>& into);
    // Walking thread: a failure or a planned copy found at `seq` in the walk's order.
    void addFailure(std::uint64_t seq, FileFailure failure);
    void addPlanned(std::uint64_t seq, PlannedCopy planned);
    // Walking thread, at the end: the record's failure at `seq`, then everything in the
    // walk's order into the result.
    void closeInto(std::uint64_t seq, RunResult& result);

  private:
    // Guarded by mutex_ (any thread posts); `waiting_` lets the walk skip the lock.
    std::mutex mutex_;
    std::vector<FileOutcome> posted_;
    std::vector<FileFailure> recordFailures_;
    std::atomic<bool> waiting_{false};

    // Walking thread only.
    std::vector<std::pair<std::uint64_t, FileFailure>> failures_;
    std::vector<std::pair<std::uint64_t, PlannedCopy>> planned_;
};

} // namespace tavelin
