#include "core/restore/RestoreRun.h"

#include "core/copy/RunObserver.h"
#include "core/restore/RestoreWriter.h"

namespace tavelin {

Result<RestoreResult> RestoreRun::run(const std::vector<KeptCopy>& chosen,
                                      const std::string& destinationBase, const std::string& target,
                                      bool dryRun) {
    RestoreWriter restorer(ops_, observer_, destinationBase, target, dryRun);
    if (auto ok = restorer.openTarget(); !ok) {
        return std::unexpected(ok.error());
    }
    if (observer_ != nullptr) {
        SurveyTotals totals;
        totals.totalFiles = static_cast<std::int64_t>(chosen.size());
        for (const auto& c : chosen) {
            totals.totalSize += c.size;
        }
        observer_->surveyFinished(totals);
    }
    restorer.result().files = static_cast<std::int64_t>(chosen.size());
    for (const auto& copy : chosen) {
        if (restorer.stopRequested()) {
            break;
        }
        restorer.restore(copy);
        restorer.fileDone();
    }
    restorer.finish();
    return std::move(restorer.result());
}

} // namespace tavelin
