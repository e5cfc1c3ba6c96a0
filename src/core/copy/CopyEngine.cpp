/*
 * Runs copies and counts. Each entry point first checks the Selection, then resolves a typed
 * network destination to a local folder, mounting it only for a real copy. runCopy optionally
 * counts the files first through Survey so an observer can show totals. It then walks the source
 * with FolderWalk and feeds each file to a CopyRun, on workers whose threads run at the priority
 * for the run's origin. When limits apply, a RatePacer throttles the run, and the walk's stop
 * state and exclusion counts go into the RunResult.
 */
#include "core/copy/CopyEngine.h"

#include "core/copy/CopyRun.h"
#include "core/copy/ExclusionRules.h"
#include "core/copy/FileOps.h"
#include "core/copy/FileWorkers.h"
#include "core/copy/FolderWalk.h"
#include "core/copy/RatePacer.h"
#include "core/copy/RunObserver.h"
#include "core/copy/RunPriority.h"
#include "core/platform/NetworkShare.h"
#include "core/platform/Volumes.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace tavelin {

namespace {

// Fails early on an empty source, on an empty destination when one is needed, and on exclusion
// patterns that do not parse.
Result<void> checkSelection(const Selection& selection, bool needsDestination) {
    if (selection.sourceRoot.empty()) {
        return fail("no source folder given");
    }
    if (needsDestination && selection.destinationRoot.empty()) {
        return fail("no destination folder given");
    }
    if (auto rules = ExclusionRules::parse(selection.exclude); !rules) {
        return std::unexpected(rules.error());
    }
    return {};
}

} // namespace

CopyEngine::CopyEngine(const Volumes& volumes, FileOps& ops, unsigned workerThreads,
                       const ThreadPriority* priority)
    : volumes_(volumes), rules_(volumes), survey_(rules_), ops_(ops), workerThreads_(workerThreads),
      priority_(priority) {}

// Only a typed, non-empty destination goes through NetworkShare::resolve; a null mounter when
// `mount` is false means nothing gets mounted. Every other selection is returned unchanged.
Result<Selection> CopyEngine::resolveDestination(const Selection& selection, bool mount) const {
    Selection resolved = selection;
    if (selection.typedDestination && !selection.destinationRoot.empty()) {
        auto local = NetworkShare::resolve(selection.destinationRoot, volumes_.list(),
                                           volumes_.desktopShareFolder(),
                                           mount ? mounter_ : nullptr, selection.credentialsFile);
        if (!local) {
            return std::unexpected(local.error());
        }
        resolved.destinationRoot = std::move(*local);
    }
    return resolved;
}

// Counting never mounts, and an unresolvable destination does not fail the count.
Result<SurveyResult> CopyEngine::countFiles(const Selection& selection,
                                            const Survey::StopCheck& stop) const {
    if (auto ok = checkSelection(selection, false); !ok) {
        return std::unexpected(ok.error());
    }
    FileWorkers workers(workerThreads_);
    Selection counted = selection;
    if (auto resolved = resolveDestination(selection, false)) {
        counted = std::move(*resolved);
    } else {
        counted.destinationRoot.clear(); // nothing of it can lie inside the source
    }
    return survey_.countFiles(counted, workers, stop);
}

Result<RunResult> CopyEngine::runCopy(const Selection& typedSelection, RunObserver* observer,
                                      RunMode mode, RunOrigin origin) const {
    if (auto ok = checkSelection(typedSelection, true); !ok) {
        return std::unexpected(ok.error());
    }
    const auto resolved = resolveDestination(typedSelection, true);
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    const Selection& selection = *resolved;
    // One clear error rather than a failure for every file below it.
    for (const auto& folder :
         {selection.destinationRoot,
          rules_.destinationBase(selection.sourceRoot, selection.destinationRoot,
                                 selection.typedDestination)}) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            return fail(describe("cannot copy to", folder, "destination is not a folder"));
        }
    }
    // An injected ThreadPriority takes precedence over the system one.
    RunPriority priority(origin, priority_ != nullptr ? *priority_ : systemPriority_);
    // The workers are given a callback that lowers the priority of the calling thread through
    // RunPriority.
    FileWorkers workers(workerThreads_, FileWorkers::kQueued,
                        [&priority] { priority.lowerThisThread(); });
    RunResult result;
    // Without bars to feed, no count first: the walk itself adds up the totals.
    const bool countFirst = observer != nullptr && observer->wantsTotalsFirst();
    if (countFirst) {
        auto survey = survey_.countFiles(selection, workers,
                                         [observer] { return observer->stopRequested(); });
        if (!survey) {
            return std::unexpected(survey.error());
        }
        result.totals = survey->totals;
        if (survey->stopped) {
            // The priority failure is reported even when the count was stopped.
            result.priorityFailure = priority.failure();
            result.stopped = true;
            return result; // stopped before anything was copied
        }
        // Called only after a complete count, with its totals.
        observer->surveyFinished(result.totals);
    }
    result.priorityFailure = priority.failure();
    // When no count ran first, the walk adds up the totals itself.
    if (auto ok = copyFolder(selection, observer, result, workers, mode, origin, !countFirst);
        !ok) {
        return std::unexpected(ok.error());
    }
    return result;
}

Result<void> CopyEngine::copyFolder(const Selection& selection, RunObserver* observer,
                                    RunResult& result, FileWorkers& workers, RunMode mode,
                                    RunOrigin origin, bool countTotals) const {
    const WildcardPattern pattern(selection.pattern);
    // Parsed again to get the rules; checkSelection has already refused bad ones.
    const auto exclusions = ExclusionRules::parse(selection.exclude);
    if (!exclusions) {
        return std::unexpected(exclusions.error());
    }
    FolderWalk walk(pattern, selection.subfolders);
    walk.exclude(*exclusions);
    // Survey names a folder to leave out of the walk, or an empty one when there is none.
    if (const auto skip = Survey::folderToSkip(rules_, selection); !skip.empty()) {
        walk.skipFolder(skip);
    }
    std::optional<RatePacer> pacer; // outlives the run's workers
    const std::string base = rules_.destinationBase(selection.sourceRoot, selection.destinationRoot,
                                                    selection.typedDestination);
    CopyRun run(ops_, base, observer, result, workers, mode,
                selection.keepVersions ? std::max(selection.versionsDays, 0) : -1);
    if (countTotals) {
        run.countTotals();
    }
    // A pacer is set up only when RatePacer returns limits for this origin, mode and rate. It gets
    // a steady clock in microseconds, a sleep, the run's stop check and the disks read by the
    // source and the base.
    if (const auto limits = RatePacer::limitsFor(origin, mode, selection.limitRate)) {
        pacer.emplace(
            *limits,
            [] {
                return std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now().time_since_epoch());
            },
            [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); },
            [&run] { return run.stopping(); },
            RatePacer::diskReadsOf({selection.sourceRoot, base}));
        run.paceWith(&*pacer);
    }
    auto ok = walk.walk(selection.sourceRoot, run);
    // The stop state is taken from the walk whether or not the walk succeeded.
    result.stopped = walk.stopped();
    // Finished after every walk, including a failed one, so the work already done is settled
    // before the error is returned.
    run.finish();
    // The exclusion counts are filled in only when this walk counted the totals.
    if (countTotals) {
        result.totals.excludedFiles = walk.excludedFiles();
        result.totals.excludedFolders = walk.excludedFolders();
    }
    return ok;
}

} // namespace tavelin
