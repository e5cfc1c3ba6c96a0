#include "core/restore/RestoreRun.h"

#include "core/copy/FileWorkers.h"
#include "core/copy/RunObserver.h"
#include "core/restore/RestoreWriter.h"

namespace tavelin {

namespace {

// Copies per batch of work: a batch stays in one folder, so the work queued holds few of them
// open; large enough that handing it over costs little next to the files.
constexpr std::size_t kBatchFiles = 64;

std::string folderOf(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

} // namespace

Result<RestoreResult> RestoreRun::run(const std::vector<KeptCopy>& chosen,
                                      const std::string& destinationBase, const std::string& target,
                                      bool dryRun) {
    RestoreWriter writer(ops_, observer_, destinationBase, target, dryRun, chosen.size());
    if (auto ok = writer.openTarget(); !ok) {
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
    {
        // The files are written by the workers; folders, the observer and the renames stay
        // on this thread.
        FileWorkers workers;
        const auto whileWaiting = [&writer] {
            writer.poll();
            writer.placeReady();
        };
        std::size_t next = 0;
        while (next < chosen.size() && !writer.poll()) {
            const std::string folderName = folderOf(chosen[next].path);
            const auto folder = writer.folderFor(folderName);
            const std::size_t first = next;
            while (next < chosen.size() && next - first < kBatchFiles &&
                   folderOf(chosen[next].path) == folderName) {
                ++next;
            }
            workers.submit(
                [&writer, &chosen, folder, first, last = next] {
                    RestoreWriter::StoredFolder stored;
                    for (std::size_t i = first; i < last && !writer.stopping(); ++i) {
                        writer.restore(i, chosen[i], folder, stored);
                    }
                },
                whileWaiting);
            writer.placeReady();
        }
        workers.finish(whileWaiting);
    }
    return writer.finish(chosen);
}

} // namespace tavelin
