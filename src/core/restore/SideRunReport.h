#pragma once

#include "core/restore/RestoreResult.h"
#include "core/restore/VerifyResult.h"
#include "core/tasks/TaskRunEntry.h"
#include "core/util/Instant.h"

#include <optional>
#include <string>

namespace tavelin {

// How a restore or a verification is told (its summary, without the size) and kept in its
// task's history, the same in the window and on the command line.
class SideRunReport {
  public:
    // "N restored, M already there, K put beside a different file[, L had no copy from before
    // dd.mm.yyyy hh:mm:ss]"
    static std::string restoreSummary(const RestoreResult& r, const std::optional<Instant>& asOf);
    // "N equal, D differ from their source, U could not be read, S without an up-to-date copy
    // [, R repaired]"
    static std::string verifySummary(const VerifyResult& r);

    static TaskRunEntry restoreEntry(const std::string& task, const RestoreResult& r,
                                     const Instant& started, const Instant& ended);
    static TaskRunEntry verifyEntry(const std::string& task, const VerifyResult& r,
                                    const Instant& started, const Instant& ended);
};

} // namespace tavelin
