#pragma once

#include "core/copy/PendingCopy.h"
#include "core/util/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tavelin {

class FileOps;
class FileWorkers;
class OutcomeMailbox;
class RunFolder;
class TemporaryPlacement;
class VersionRecordLog;

// Finished temporaries wait here in a batch: one flush per file system makes the whole batch
// durable, then each is put in place, so a file reported as copied survives a power cut.
// Batches are flushed and placed on a thread of their own while the workers copy the next;
// their outcomes go to the mailbox. What was written to is flushed once more at the end.
//
// Locking: the batch owns one mutex, guarding the waiting temporaries and the flushing
// thread's state; the placing itself runs on the flushing thread, outside the lock.
class DurableBatch {
  public:
    DurableBatch(FileOps& ops, TemporaryPlacement& placement, VersionRecordLog& record,
                 OutcomeMailbox& mailbox, const std::atomic<bool>& stop);
    ~DurableBatch();
    DurableBatch(const DurableBatch&) = delete;
    DurableBatch& operator=(const DurableBatch&) = delete;

    // Starts the flushing thread (not for a dry run, which places nothing).
    void start(const FileWorkers& workers);
    // Any thread: a complete temporary joins the batch; waits while the batch has no room.
    void add(PendingCopy pending);
    // Lets the flushing thread place what waits, then ends it. The last batch may take a while
    // to flush: `whileWaiting` is called now and then meanwhile. Once only matters.
    void close(const std::function<void()>& whileWaiting);
    // After close(): flushes once more one folder of each file system written to, so that the
    // renames are durable. The errno values of the flushes that failed.
    std::vector<int> flushWritten();

  private:
    // The flushing thread: takes the waiting temporaries as one batch once it is large or old
    // enough (or at once when the last flush took that long), flushes and places it.
    void flushLoop();
    void placeBatch(std::vector<PendingCopy> batch);

    // Given on construction.
    FileOps& ops_;
    TemporaryPlacement& placement_;
    VersionRecordLog& record_;
    OutcomeMailbox& mailbox_;
    const std::atomic<bool>& stop_;

    // Guarded by mutex_.
    std::mutex mutex_;
    std::vector<PendingCopy> pending_;
    std::int64_t pendingBytes_ = 0;
    std::vector<const RunFolder*> pendingFolders_; // each holds two open folders until placed
    std::chrono::steady_clock::time_point pendingSince_;
    bool closing_ = false;
    bool done_ = false;
    // One open folder per file system written to (read without the lock after close()).
    std::vector<std::pair<dev_t, UniqueFd>> written_;
    std::condition_variable flushWanted_; // the flushing thread waits for a batch
    std::condition_variable roomMade_;    // add() waits for room; close() for the end

    // Started by start(), joined by close() (the thread that started it).
    std::thread flusher_;
};

} // namespace tavelin
