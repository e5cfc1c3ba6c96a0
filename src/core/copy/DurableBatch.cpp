#include "core/copy/DurableBatch.h"

#include "core/copy/FileOps.h"
#include "core/copy/FileWorkers.h"
#include "core/copy/OutcomeMailbox.h"
#include "core/copy/RunFolder.h"
#include "core/copy/TemporaryPlacement.h"
#include "core/copy/VersionRecordLog.h"
#include "core/util/Error.h"
#include "core/util/FolderPath.h"

#include <algorithm>
#include <fcntl.h>

namespace tavelin {

namespace {

// Finished temporaries wait for one flush of the whole lot, made while the next are copied.
// A batch goes once it has this many files, bytes or folders, or is this old; while a flush
// runs, more gather (up to the room below: memory and open folders stay bounded), so batches
// grow to what the disk can flush in the time the copying takes.
constexpr std::size_t kFlushFiles = 512;
constexpr std::int64_t kFlushBytes = 256LL << 20;
constexpr std::size_t kFlushFolders = 128;
constexpr auto kFlushAge = std::chrono::milliseconds(500);
constexpr std::size_t kRoomFiles = 1024;
constexpr std::size_t kRoomFolders = 256;

} // namespace

DurableBatch::DurableBatch(FileOps& ops, TemporaryPlacement& placement, VersionRecordLog& record,
                           OutcomeMailbox& mailbox, const std::atomic<bool>& stop)
    : ops_(ops), placement_(placement), record_(record), mailbox_(mailbox), stop_(stop) {}

DurableBatch::~DurableBatch() {
    close([] {});
}

void DurableBatch::start(const FileWorkers& workers) {
    flusher_ = workers.startThread([this] { flushLoop(); });
}

void DurableBatch::add(PendingCopy pending) {
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        roomMade_.wait(lock, [this] {
            return pending_.size() < kRoomFiles && pendingFolders_.size() < kRoomFolders;
        });
        if (pending_.empty()) {
            pendingSince_ = std::chrono::steady_clock::now();
            wake = true; // the flushing thread starts the batch's clock
        }
        if (std::find(pendingFolders_.begin(), pendingFolders_.end(), pending.folder.get()) ==
            pendingFolders_.end()) {
            pendingFolders_.push_back(pending.folder.get());
            wake = wake || pendingFolders_.size() == kFlushFolders;
        }
        const bool belowBytes = pendingBytes_ < kFlushBytes;
        pendingBytes_ += pending.outcome.bytes;
        pending_.push_back(std::move(pending));
        // Woken only when the batch starts or becomes ready: no call per file.
        wake =
            wake || pending_.size() == kFlushFiles || (belowBytes && pendingBytes_ >= kFlushBytes);
    }
    if (wake) {
        flushWanted_.notify_one();
    }
}

void DurableBatch::flushLoop() {
    std::unique_lock lock(mutex_);
    const auto ready = [this] {
        return closing_ || pending_.size() >= kFlushFiles || pendingBytes_ >= kFlushBytes ||
               pendingFolders_.size() >= kFlushFolders;
    };
    for (;;) {
        flushWanted_.wait(lock, [this] { return closing_ || !pending_.empty(); });
        if (pending_.empty()) {
            break; // closing, and nothing waits
        }
        flushWanted_.wait_until(lock, pendingSince_ + kFlushAge, ready);
        std::vector<PendingCopy> batch;
        batch.swap(pending_);
        pendingBytes_ = 0;
        pendingFolders_.clear();
        lock.unlock();
        roomMade_.notify_all();
        placeBatch(std::move(batch));
        lock.lock();
    }
    done_ = true;
    lock.unlock();
    roomMade_.notify_all();
}

void DurableBatch::close(const std::function<void()>& whileWaiting) {
    if (!flusher_.joinable()) {
        return;
    }
    std::unique_lock lock(mutex_);
    closing_ = true;
    flushWanted_.notify_one();
    // The last batch may take a while to flush: progress and stop requests go on meanwhile.
    while (!done_) {
        roomMade_.wait_for(lock, std::chrono::milliseconds(20));
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
    lock.unlock();
    flusher_.join();
}

void DurableBatch::placeBatch(std::vector<PendingCopy> batch) {
    std::vector<FileOutcome> done;
    done.reserve(batch.size());
    if (stop_) {
        // Stopped: the temporaries go and every destination keeps the version it had.
        for (auto& p : batch) {
            p.temp.discard();
            p.outcome.bytes = 0;
            done.push_back(std::move(p.outcome));
        }
        mailbox_.post(done);
        return;
    }
    // One flush per file system makes the whole batch durable before any of it is renamed.
    std::vector<std::pair<dev_t, int>> flushed;
    for (auto& p : batch) {
        const RunFolder& folder = *p.folder;
        auto it = std::find_if(flushed.begin(), flushed.end(),
                               [&](const auto& f) { return f.first == folder.destinationDev(); });
        if (it == flushed.end()) {
            flushed.emplace_back(folder.destinationDev(), ops_.flush(folder.destinationFd()));
            it = flushed.end() - 1;
            std::lock_guard lock(mutex_);
            if (std::none_of(written_.begin(), written_.end(),
                             [&](const auto& w) { return w.first == folder.destinationDev(); })) {
                written_.emplace_back(
                    folder.destinationDev(),
                    UniqueFd(::fcntl(folder.destinationFd(), F_DUPFD_CLOEXEC, 0)));
            }
        }
        if (it->second != 0) {
            p.temp.discard();
            p.outcome.failure = FileFailure{
                FolderPath::join(folder.sourcePath(), p.name),
                describeErrno("cannot write", FolderPath::join(folder.destinationPath(), p.name),
                              it->second)};
        } else {
            placement_.place(p);
        }
        done.push_back(std::move(p.outcome));
    }
    if (auto failure = record_.write()) {
        mailbox_.postRecordFailure(std::move(*failure));
    }
    mailbox_.post(done);
}

std::vector<int> DurableBatch::flushWritten() {
    std::vector<int> failed;
    for (const auto& [dev, fd] : written_) {
        if (const int err = ops_.flush(fd.get()); err != 0) {
            failed.push_back(err);
        }
    }
    return failed;
}

} // namespace tavelin
