/*
 * Turns a restore or verify result into a one-line summary and into an entry of its task's
 * history. A restore entry counts as scanned both the copies asked for and the files without a
 * copy from before, and counts restored and beside files as copied. A verify entry counts repairs
 * as copied and merges differences and read failures into one error list.
 */
#include "core/restore/SideRunReport.h"

namespace tavelin {

std::string SideRunReport::restoreSummary(const RestoreResult& r,
                                          const std::optional<Instant>& asOf) {
    std::string text = std::to_string(r.restored) + " restored, " + std::to_string(r.alreadyThere) +
                       " already there, " + std::to_string(r.beside) +
                       " put beside a different file";
    // The no-copy count appears only when the restore asked for copies as of a given instant.
    if (asOf) {
        text += ", " + std::to_string(r.noCopyBefore.size()) + " had no copy from before " +
                asOf->display();
    }
    return text;
}

std::string SideRunReport::verifySummary(const VerifyResult& r) {
    std::string text = std::to_string(r.equal) + " equal, " + std::to_string(r.differences.size()) +
                       " differ from their source, " + std::to_string(r.failures.size()) +
                       " could not be read, " + std::to_string(r.notCompared) +
                       " without an up-to-date copy";
    if (r.repaired > 0) {
        text += ", " + std::to_string(r.repaired) + " repaired";
    }
    return text;
}

TaskRunEntry SideRunReport::restoreEntry(const std::string& task, const RestoreResult& r,
                                         const Instant& started, const Instant& ended) {
    TaskRunEntry entry;
    entry.task_name = task;
    entry.trigger = TaskRunEntry::kRestore;
    entry.started = started;
    entry.ended = ended;
    // Stopped wins over failures: a stopped run with failures is recorded as Stopped.
    entry.status = r.stopped            ? TaskStatus::Stopped
                   : r.failures.empty() ? TaskStatus::Ok
                                        : TaskStatus::Failed;
    // Example: 10 copies asked for and 3 files without one from before give 13 scanned.
    entry.scanned = r.files + static_cast<std::int64_t>(r.noCopyBefore.size());
    entry.copied = r.restored + r.beside;
    entry.failed = static_cast<std::int64_t>(r.failures.size());
    entry.bytes = r.bytes;
    entry.errors = r.failures;
    return entry;
}

TaskRunEntry SideRunReport::verifyEntry(const std::string& task, const VerifyResult& r,
                                        const Instant& started, const Instant& ended) {
    TaskRunEntry entry;
    entry.task_name = task;
    entry.trigger = TaskRunEntry::kVerify;
    entry.started = started;
    entry.ended = ended;
    // Ok depends on allEqual(), not only on the failure list.
    entry.status = r.stopped      ? TaskStatus::Stopped
                   : r.allEqual() ? TaskStatus::Ok
                                  : TaskStatus::Failed;
    entry.scanned = r.files;
    entry.copied = r.repaired;
    entry.failed = static_cast<std::int64_t>(r.differences.size() + r.failures.size());
    entry.bytes = r.bytesRead;
    // Differences come first, then read failures.
    entry.errors = r.differences;
    entry.errors.insert(entry.errors.end(), r.failures.begin(), r.failures.end());
    return entry;
}

} // namespace tavelin
