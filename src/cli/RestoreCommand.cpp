/*
 * Runs the restore subcommand. It resolves the scope through ScopeArgument, either from a PATH
 * inside a destination or from a task's destination. It then lists the copies there with
 * VersionCatalog, drops the excluded ones, and lets RestoreChoice pick one copy per file for the
 * --as-of time. The choice goes to RestoreRun with a ProgressLine attached. The result is printed
 * as lines plus a summary, or as one JSON object, and failures go to standard error. For --task, a
 * history entry is recorded unless it was a dry run.
 */
#include "cli/RestoreCommand.h"

#include "cli/Arguments.h"
#include "cli/AsOfTime.h"
#include "cli/ByteSize.h"
#include "cli/Context.h"
#include "cli/ExitCode.h"
#include "cli/Json.h"
#include "cli/JsonKeys.h"
#include "cli/JsonObject.h"
#include "cli/Paths.h"
#include "cli/ProgressLine.h"
#include "cli/ScopeArgument.h"
#include "cli/StoreOpener.h"
#include "cli/TaskTarget.h"
#include "cli/TerminalText.h"
#include "cli/UsageHint.h"
#include "core/copy/ExclusionRules.h"
#include "core/restore/DestinationScope.h"
#include "core/restore/RestoreChoice.h"
#include "core/restore/RestoreRun.h"
#include "core/restore/SideRunReport.h"
#include "core/restore/VersionCatalog.h"
#include "core/util/Clock.h"

#include <optional>
#include <ostream>
#include <vector>

namespace tavelin::cli {

std::string RestoreCommand::summary() const {
    return "put files back from a destination's copies and kept versions";
}

std::string RestoreCommand::usage() const {
    return "usage: tavelin-cli restore PATH --to FOLDER [--as-of TIME] [--exclude P] [--dry-run]\n"
           "                           [--json]\n"
           "       tavelin-cli restore --task NAME [RELATIVE-PATH] --to FOLDER [--as-of TIME]\n"
           "                           [--exclude P] [--dry-run] [--json] [--db FILE]\n"
           "  PATH                   a file or folder inside a destination (see 'versions')\n"
           "  --task NAME            the destination of the task NAME; RELATIVE-PATH is below it\n"
           "  --to FOLDER            where to restore: each file goes to its path below the\n"
           "                         destination it was copied into, so the task's source puts\n"
           "                         every file back where it came from\n"
           "  --as-of TIME           \"YYYY-MM-DD HH:MM[:SS]\", local time: for each file the\n"
           "                         newest copy (current or kept) whose modification time is at\n"
           "                         or before TIME. That is the file as it was at the source\n"
           "                         then, as far as the backups caught it, not what the\n"
           "                         destination held at that moment. Files with no copy from\n"
           "                         before TIME are left out and counted. Without it: the\n"
           "                         current copies (for a file whose current copy is gone, its\n"
           "                         newest kept version)\n"
           "  --exclude P            leave out the files these patterns match (as for copy,\n"
           "                         below the destination): neither restored nor counted\n"
           "  --dry-run              list what would be restored where; write nothing\n"
           "  --json                 print one JSON object instead of the summary line\n"
           "  --bytes                sizes as exact numbers of bytes\n"
           "  --db FILE              the task file (default: as tasks uses it)\n"
           "Restoring never destroys: a file at the target with the same content is left\n"
           "alone (already there); a different file stays untouched and the restored copy is\n"
           "put beside it as 'name (restored YYYY-MM-DD HHMMSS).ext' (its modification time).\n"
           "Restored files get their modification time and permission bits; no partial file\n"
           "is ever left. A restore of a task (--task) goes into its history.\n"
           "Exit status: 0 done, 1 some files failed, 2 bad usage or input, 3 stopped.\n";
}

namespace {

// Builds the text summary. It starts with "Would restore: " on a dry run, followed by the counts
// and the byte total, joined by " -:- ". The failure count is added only when some files failed.
std::string summaryLine(const RestoreResult& r, const std::optional<Instant>& asOf, bool dryRun,
                        bool rawBytes) {
    std::string text = (dryRun ? "Would restore: " : "") + SideRunReport::restoreSummary(r, asOf) +
                       " -:- " + ByteSize::text(r.bytes, rawBytes);
    if (!r.failures.empty()) {
        text += " -:- " + std::to_string(r.failures.size()) + " Files failed";
    }
    return text;
}

// Writes the whole JSON report. Counts and failures come first, then the placed files under a key
// that says whether this was a dry run, then the paths that had no copy before --as-of.
void printJson(std::ostream& out, const RestoreResult& r, bool dryRun) {
    using K = JsonKeys;
    JsonObject json(out);
    json.number(K::kRestored, r.restored)
        .number(K::kAlreadyThere, r.alreadyThere)
        .number(K::kBeside, r.beside)
        .number(K::kNoCopy, r.noCopyBefore.size())
        .number(K::kFailed, r.failures.size())
        .number(K::kBytes, r.bytes)
        .boolean(K::kStopped, r.stopped)
        .failures(K::kErrors, r.failures);
    // value() returns the bare stream, so the array is written by hand. Each element is a
    // temporary JsonObject that closes at the end of its statement, before the next comma.
    std::ostream& placed = json.value(dryRun ? K::kWouldRestore : K::kRestoredFiles);
    placed << "[";
    for (std::size_t i = 0; i < r.placed.size(); ++i) {
        const auto& p = r.placed[i];
        placed << (i ? "," : "");
        JsonObject(placed)
            .text(K::kFrom, p.from)
            .text(K::kTo, p.to)
            .number(K::kBytes, p.bytes)
            .boolean(K::kBeside, p.beside);
    }
    placed << "]";
    // Always written; it is an empty array when the list has no entries.
    std::ostream& missing = json.value(K::kNoCopyBefore);
    missing << "[";
    for (std::size_t i = 0; i < r.noCopyBefore.size(); ++i) {
        missing << (i ? "," : "") << Json::quote(r.noCopyBefore[i]);
    }
    missing << "]";
    // Closed explicitly so the brace comes before the newline; the destructor then writes nothing.
    json.close();
    out << "\n";
}

} // namespace

int RestoreCommand::run(const std::vector<std::string>& args, Context& context) {
    auto parsed = Arguments::parse(args, {"--json", "--dry-run", "--bytes"},
                                   {"--task", "--to", "--as-of", "--exclude", "--db"});
    if (!parsed) {
        UsageHint::print(context.err, "restore", parsed.error().message);
        return kUsage;
    }
    const bool json = parsed->has("--json");
    const bool dryRun = parsed->has("--dry-run");
    const bool rawBytes = parsed->has("--bytes");
    // Input problems go through this lambda: an escaped line on standard error, a JSON error
    // object when --json is set, and exit status 2.
    const auto failed = [&](const std::string& message) {
        context.err << "tavelin-cli restore: " << TerminalText::escape(message) << "\n";
        if (json) {
            Json::printError(context.out, message);
        }
        return kUsage;
    };
    const auto* to = parsed->value("--to");
    // An empty --to counts as missing. It is a usage error and, unlike failed(), prints no JSON
    // error.
    if (to == nullptr || to->empty()) {
        UsageHint::print(context.err, "restore", "needs --to FOLDER");
        return kUsage;
    }
    std::optional<Instant> asOf;
    if (const auto* text = parsed->value("--as-of")) {
        // A malformed time ends the command before any task file or folder is opened.
        auto t = AsOfTime::parse(*text);
        if (!t) {
            return failed(t.error().message);
        }
        asOf = *t;
    }
    // A dry run writes nothing, not even a history row.
    auto where = ScopeArgument::from(*parsed, context,
                                     dryRun ? StoreOpener::Use::Read : StoreOpener::Use::Change);
    if (!where) {
        // The usage flag marks a wrong number of positionals, which gets the usage hint. A task
        // file or task that can't be opened or found is an input error.
        if (where.error().usage) {
            UsageHint::print(context.err, "restore", where.error().message);
            return kUsage;
        }
        return failed(where.error().message);
    }
    const DestinationScope& scope = where->scope;
    // Taken before the listing, so the history entry spans the whole restore.
    const Instant started = context.clock.instant();
    auto copies = VersionCatalog::list(scope.base, scope.relative);
    if (!copies) {
        return failed(copies.error().message);
    }
    // What --exclude names is dropped before the choice: neither restored nor counted.
    if (const auto* p = parsed->value("--exclude")) {
        auto rules = ExclusionRules::parse(*p);
        if (!rules) {
            return failed(rules.error().message);
        }
        // Matched against each copy's path, so excluded files are removed before RestoreChoice
        // sees them.
        std::erase_if(*copies,
                      [&rules](const KeptCopy& c) { return rules->leavesOutFile(c.path); });
    }
    // Only the seconds are passed on. Without --as-of the choice gets nullopt; with it, files that
    // have no copy early enough go into noCopyBefore.
    auto choice =
        RestoreChoice::choose(*copies, asOf ? std::optional(asOf->seconds) : std::nullopt);

    // The line is drawn only on a terminal, and not for --json or --dry-run, so it never mixes
    // with scripted output or a dry-run listing.
    ProgressLine progress(context.err, context.errIsTerminal && !json && !dryRun, context.stop);
    progress.rawBytes(rawBytes);
    // The run reports progress through this observer, and its stop checks read context.stop.
    RestoreRun run(context.fileOps, &progress);
    auto result = run.run(choice.chosen, scope.base, Paths::absolute(*to), dryRun);
    // Erases the line before any report or error is printed, so no fragment of it stays on the
    // terminal.
    progress.finish();
    if (!result) {
        return failed(result.error().message);
    }
    // Moved into the result so the summary and the JSON both count the files left out for --as-of.
    result->noCopyBefore = std::move(choice.noCopyBefore);

    if (json) {
        printJson(context.out, *result, dryRun);
    } else {
        // On a dry run, text mode lists every pair. On a real restore it lists only the files put
        // beside a different file.
        for (const auto& p : result->placed) {
            if (dryRun) {
                context.out << TerminalText::escape(p.from) << " -> " << TerminalText::escape(p.to)
                            << "\n";
            } else if (p.beside) {
                context.out << "put beside a different file: " << TerminalText::escape(p.to)
                            << "\n";
            }
        }
        context.out << summaryLine(*result, asOf, dryRun, rawBytes) << "\n";
    }
    for (const auto& f : result->failures) {
        context.err << TerminalText::escape(f.path) << ": " << TerminalText::escape(f.reason)
                    << "\n";
    }
    // Only a task-based restore holds a store; a dry run opened it read-only, so it records
    // nothing.
    if (where->store && !dryRun) {
        const auto entry = SideRunReport::restoreEntry(*where->taskName, *result, started,
                                                       context.clock.instant());
        TaskTarget::record(*where->store, entry, context, "restore");
    }
    // A stop beats failures, and the history row has already been written even when stopped.
    if (result->stopped) {
        context.err << "tavelin-cli restore: stopped before the end\n";
        return kStopped;
    }
    return result->failures.empty() ? kDone : kFailures;
}

} // namespace tavelin::cli
