/*
 * Checks a destination against its source. It resolves the selection, finds the destination base
 * the copy rules give and requires it to be an existing folder. It then walks the source with the
 * selection's pattern, exclusions and subfolder setting, and hands each file to VerifyWalk, which
 * fills the result and repairs when asked.
 */
#include "core/restore/Verifier.h"

#include "core/copy/CopyDecision.h"
#include "core/copy/DestinationFolder.h"
#include "core/copy/ExclusionRules.h"
#include "core/copy/FileOps.h"
#include "core/copy/FolderWalk.h"
#include "core/copy/FolderWalkVisitor.h"
#include "core/copy/KeptVersions.h"
#include "core/copy/LinkRule.h"
#include "core/copy/RunObserver.h"
#include "core/copy/Survey.h"
#include "core/copy/TempFile.h"
#include "core/copy/VersionRecord.h"
#include "core/copy/WildcardPattern.h"
#include "core/platform/NetworkShare.h"
#include "core/platform/Volumes.h"
#include "core/restore/VerifyWalk.h"
#include "core/util/FolderPath.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {

Result<Selection> Verifier::resolve(const Selection& selection) const {
    // Both roots are required before any volume is looked at.
    if (selection.sourceRoot.empty()) {
        return fail("no source folder given");
    }
    if (selection.destinationRoot.empty()) {
        return fail("no destination folder given");
    }
    Selection resolved = selection;
    // A typed destination is turned into a local path by matching it against the listed volumes.
    if (selection.typedDestination) {
        auto local = NetworkShare::resolve(selection.destinationRoot, volumes_.list(),
                                           volumes_.desktopShareFolder());
        if (!local) {
            return std::unexpected(local.error());
        }
        resolved.destinationRoot = std::move(*local);
    }
    return resolved;
}

Result<std::string> Verifier::destinationBase(const Selection& selection) const {
    auto resolved = resolve(selection);
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    return rules_.destinationBase(resolved->sourceRoot, resolved->destinationRoot,
                                  resolved->typedDestination);
}

Result<VerifyResult> Verifier::verify(const Selection& selection, RunObserver* observer,
                                      bool repair) const {
    auto base = destinationBase(selection);
    if (!base) {
        return std::unexpected(base.error());
    }
    struct stat st {};
    // stat follows links, so the base may be a link to a folder.
    if (::stat(base->c_str(), &st) != 0) {
        return fail(describeErrno("cannot verify", *base, errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return fail(describe("cannot verify", *base, "destination is not a folder"));
    }
    // destinationBase() has already resolved the same selection, and *resolved below is used
    // without a check.
    const auto resolved = resolve(selection);
    const WildcardPattern pattern(selection.pattern);
    const auto exclusions = ExclusionRules::parse(selection.exclude);
    if (!exclusions) {
        return std::unexpected(exclusions.error());
    }
    FolderWalk walk(pattern, selection.subfolders);
    walk.exclude(*exclusions);
    // A folder that Survey names for these roots is left out of the walk.
    if (const auto skip = Survey::folderToSkip(rules_, *resolved); !skip.empty()) {
        walk.skipFolder(skip);
    }
    VerifyResult result;
    VerifyWalk visitor(ops_, *base, observer, repair, selection.keepVersions, result);
    auto ok = walk.walk(selection.sourceRoot, visitor);
    // The visitor is finished even when the walk failed, before that error is returned.
    visitor.finish();
    if (!ok) {
        return std::unexpected(ok.error());
    }
    // Stopped by either the visitor or the walk.
    result.stopped = result.stopped || walk.stopped();
    return result;
}

} // namespace tavelin
