/*
 * Implements the copy command. run parses the flags, checks the count of positionals and the
 * verbose/json conflict, and then selectionFrom turns the arguments into a Selection, refusing at
 * the first bad one. A CopyEngine runs that selection with a ProgressLine attached, in copy or
 * dry-run mode, and report prints the outcome and picks the exit status. Every refusal before the
 * engine runs, and any engine error, exits with the usage status; under --json it still prints a
 * JSON error object on standard output.
 */
#include "cli/CopyCommand.h"

#include "cli/Arguments.h"
#include "cli/ByteSize.h"
#include "cli/Context.h"
#include "cli/ExitCode.h"
#include "cli/Json.h"
#include "cli/JsonKeys.h"
#include "cli/JsonObject.h"
#include "cli/Paths.h"
#include "cli/ProgressLine.h"
#include "cli/SummaryLine.h"
#include "cli/TerminalText.h"
#include "cli/UsageHint.h"
#include "cli/VersionOptions.h"
#include "cli/WriteRate.h"
#include "core/copy/CopyEngine.h"
#include "core/copy/ExclusionRules.h"
#include "core/copy/WildcardPattern.h"
#include "core/net/CredentialsFile.h"
#include "core/platform/Fstab.h"
#include "core/platform/NetworkShare.h"
#include "core/platform/Volumes.h"
#include "core/util/Clock.h"

#include <ostream>

namespace tavelin::cli {

std::string CopyCommand::summary() const {
    return "copy newer and missing matching files from SOURCE to DESTINATION";
}

// VersionOptions::kHelp and WriteRate::kHelp are spliced into the text, so the help lines for
// those options come from the classes that parse them.
std::string CopyCommand::usage() const {
    return "usage: tavelin-cli copy SOURCE DESTINATION [--pattern P] [--exclude P] [--subfolders]\n"
           "                        [--typed-destination] [--credentials FILE]\n"
           "                        [--keep-versions [--versions-days N]] [--limit-rate RATE]\n"
           "                        [--dry-run] [--json] [-v|--verbose] [--bytes]\n"
           "  --pattern P            file-name pattern, several separated by ';' (default *.*);\n"
           "                         letters match without regard to case; '*.' is every name\n"
           "                         without an extension\n"
           "  --exclude P            leave out what these patterns match, several separated by\n"
           "                         ';', with the rules of --pattern: a name anywhere (*.tmp,\n"
           "                         ~$*), a folder with a trailing '/' (node_modules/), a path\n"
           "                         below SOURCE when it holds a '/' (photos/raw/, */cache/,\n"
           "                         **/cache/); such a folder is not entered\n"
           "  --subfolders           include the sub-folders\n"
           "  --typed-destination    take DESTINATION as typed: //server/share/folder (or\n"
           "                         \\\\server\\share\\folder) is the folder below where that\n"
           "                         share is mounted, and the run fails when it is not;\n"
           "                         the source folder's name is never recreated there; a\n"
           "                         relative path is refused. A URI (smb://server/share/folder,\n"
           "                         sftp://user@host:port/folder, ftp://, dav://, davs://) is\n"
           "                         always taken as typed. A share that is not mounted is\n"
           "                         mounted through the desktop (GVfs), with a password it\n"
           "                         remembers, guest access or an SSH key; nothing prompts\n"
           "  --credentials FILE     the login for a typed destination's server: lines\n"
           "                         username=, password=, domain= (the mount.cifs form); the\n"
           "                         file must be the user's own and private (chmod 600)\n" +
           std::string(VersionOptions::kHelp) + WriteRate::kHelp +
           "  --dry-run              list where each file would land, \"SOURCE -> DESTINATION\"\n"
           "                         one a line, then the total (files, size); write nothing\n"
           "  --json                 print one JSON object instead of the summary line (with\n"
           "                         --dry-run it adds \"would_copy\": source, destination and\n"
           "                         bytes of each file); excluded_files and excluded_folders\n"
           "                         count what --exclude left out\n"
           "  -v, --verbose          list each file as it is placed (\"SOURCE -> DESTINATION\")\n"
           "                         and each version kept (\"kept FILE as VERSION\")\n"
           "  --bytes                sizes as exact numbers of bytes, not in KiB, MiB, GiB\n"
           "The summary line and JSON go to standard output; each failed file goes to\n"
           "standard error with its reason. Exit status: 0 done, 1 some files failed, 2 bad\n"
           "usage or input, 3 stopped before the end.\n";
}

namespace {

// The selection the arguments describe; the error names the first thing wrong with them.
Result<Selection> selectionFrom(const Arguments& parsed, const Context& context) {
    // A URI is never a folder name, typed destination or not.
    if (NetworkShare::isUri(parsed.positionals()[0])) {
        // The source is checked before the destination, so when both sides are URIs the error
        // names the source.
        return fail("cannot copy from '" + TerminalText::escape(parsed.positionals()[0]) +
                    "': a URI is not supported yet; type the folder where it is mounted");
    }
    // A URI destination counts as typed even without --typed-destination, and checkTyped vets it
    // before anything else reads it.
    const bool typed =
        parsed.has("--typed-destination") || NetworkShare::isUri(parsed.positionals()[1]);
    if (typed) {
        if (auto ok = NetworkShare::checkTyped(parsed.positionals()[1]); !ok) {
            return std::unexpected(ok.error());
        }
    }
    Selection selection;
    // --credentials is refused without a typed destination. The file is checked before its path is
    // made absolute and stored.
    if (const auto* file = parsed.value("--credentials")) {
        if (!typed) {
            return fail("--credentials goes with a typed network destination "
                        "(--typed-destination or a URI)");
        }
        if (auto ok = CredentialsFile::check(*file); !ok) {
            return std::unexpected(ok.error());
        }
        selection.credentialsFile = Paths::absolute(*file);
    }
    selection.sourceRoot = Paths::absolute(parsed.positionals()[0]);
    selection.typedDestination = typed;
    // A typed destination is kept exactly as written, so that //server/share or a URI is not
    // resolved against the current folder. Only an untyped destination is made absolute.
    selection.destinationRoot = selection.typedDestination
                                    ? parsed.positionals()[1]
                                    : Paths::absolute(parsed.positionals()[1]);
    // The pattern is checked here but stored as given; without --pattern, selection.pattern is
    // left untouched.
    if (const auto* p = parsed.value("--pattern")) {
        if (auto ok = WildcardPattern::check(*p); !ok) {
            return std::unexpected(ok.error());
        }
        selection.pattern = *p;
    }
    if (const auto* x = parsed.value("--exclude")) {
        // The exclusion rules are parsed only to find errors, and the Selection carries the raw
        // text. The parse error is escaped before it can reach the terminal.
        if (auto ok = ExclusionRules::parse(*x); !ok) {
            return fail(TerminalText::escape(ok.error().message));
        }
        selection.exclude = *x;
    }
    selection.subfolders = parsed.has("--subfolders");
    const bool networkPath = selection.destinationRoot.starts_with("//") ||
                             selection.destinationRoot.starts_with("\\\\");
    if (!networkPath && Paths::sameFolder(selection.sourceRoot, selection.destinationRoot)) {
        return fail("cannot copy to '" + TerminalText::escape(selection.destinationRoot) +
                    "': destination is the source");
    }
    // VersionOptions reads the version options from the parsed arguments and passes its error on
    // unchanged.
    const auto versions = VersionOptions::from(parsed);
    if (!versions) {
        return std::unexpected(versions.error());
    }
    selection.keepVersions = versions->keep;
    selection.versionsDays = versions->days;
    // --limit-rate is parsed into the limit that the engine gets; without it, limitRate is left as
    // the Selection holds it.
    if (const auto* rate = parsed.value("--limit-rate")) {
        const auto limit = WriteRate::parse(*rate);
        if (!limit) {
            return std::unexpected(limit.error());
        }
        selection.limitRate = *limit;
    }
    // Only untyped destinations are checked against the fstab file named in the context.
    if (!selection.typedDestination) {
        // A drive the system mounts that is not there now: its empty mount point lies on
        // another disk, which must not receive the copy.
        const std::string missing = Fstab::unmountedFor(selection.destinationRoot,
                                                        context.fstabPath, context.volumes.list());
        // An empty string means no unmounted drive was found for the destination; otherwise the
        // string names the missing one, and the copy is refused.
        if (!missing.empty()) {
            return fail("cannot copy to '" + TerminalText::escape(selection.destinationRoot) +
                        "': " + TerminalText::escape(missing) + " is not mounted");
        }
    }
    return selection;
}

// Writes one JSON object in this order: the scanned, copied, failed, bytes and folders counts, the
// stopped flag, and the errors. A dry run then adds the would-copy list and its byte total, and
// the excluded counts always come last.
void printJson(std::ostream& out, const RunResult& result, bool dryRun) {
    using K = JsonKeys;
    JsonObject json(out);
    // The failed count is the size of the failure list written under the errors key, not an engine
    // counter.
    json.number(K::kScanned, result.totals.totalFiles)
        .number(K::kCopied, result.counters.filesCopied)
        .number(K::kFailed, result.failures.size())
        .number(K::kBytes, result.counters.bytesCopied)
        .number(K::kFolders, result.counters.foldersDone)
        .boolean(K::kStopped, result.stopped)
        .failures(K::kErrors, result.failures);
    if (dryRun) {
        std::int64_t plannedBytes = 0;
        // The array is written straight to the stream that value gives back. Its brackets are
        // written by hand, a comma goes before every element but the first, and each element is
        // its own JsonObject on that stream.
        std::ostream& list = json.value(K::kWouldCopy);
        list << "[";
        for (std::size_t i = 0; i < result.wouldCopy.size(); ++i) {
            const auto& w = result.wouldCopy[i];
            list << (i ? "," : "");
            JsonObject(list)
                .text(K::kSource, w.source)
                .text(K::kDestination, w.destination)
                .number(K::kBytes, w.bytes);
            // plannedBytes sums the listed sizes; files of 100 and 250 bytes give a would-copy
            // total of 350.
            plannedBytes += w.bytes;
        }
        list << "]";
        json.number(K::kWouldCopyBytes, plannedBytes);
    }
    json.number(K::kExcludedFiles, result.totals.excludedFiles)
        .number(K::kExcludedFolders, result.totals.excludedFolders);
    json.close();
    out << "\n";
}

// What the run did on stdout (JSON, the would-copy list or the summary line), each failure on
// stderr, and the exit status that goes with it.
int report(const RunResult& result, bool json, bool dryRun, bool excluding, bool rawBytes,
           Context& context) {
    // Under --json nothing else goes to standard output, while the failures below still go to
    // standard error.
    if (json) {
        printJson(context.out, result, dryRun);
    } else if (dryRun) {
        std::int64_t bytes = 0;
        for (const auto& w : result.wouldCopy) {
            context.out << TerminalText::escape(w.source) << " -> "
                        << TerminalText::escape(w.destination) << "\n";
            bytes += w.bytes;
        }
        context.out << "Total: " << result.wouldCopy.size() << " files, "
                    << ByteSize::text(bytes, rawBytes) << "\n";
        // The "Left out" line appears only when --exclude was given, so a plain dry run prints
        // just the list and the total.
        if (excluding) {
            context.out << "Left out: " << result.totals.excludedFiles << " files, "
                        << result.totals.excludedFolders << " folders\n";
        }
    } else {
        // The summary line is given the clock's current time along with the result.
        context.out << SummaryLine::text(context.clock.now(), result, rawBytes) << "\n";
    }
    for (const auto& f : result.failures) {
        context.err << TerminalText::escape(f.path) << ": " << TerminalText::escape(f.reason)
                    << "\n";
    }
    // A stopped run returns the stopped status even when files also failed. Otherwise the failures
    // alone decide between done and failures.
    if (result.stopped) {
        context.err << "tavelin-cli copy: stopped before the end\n";
        return kStopped;
    }
    return result.failures.empty() ? kDone : kFailures;
}

} // namespace

int CopyCommand::run(const std::vector<std::string>& args, Context& context) {
    // The first list holds the flags that take no value; the second holds the options that take
    // one.
    auto parsed = Arguments::parse(
        args,
        {"--subfolders", "--typed-destination", "--json", "--dry-run", "--keep-versions", "-v",
         "--verbose", "--bytes"},
        {"--pattern", "--exclude", "--versions-days", "--limit-rate", "--credentials"});
    if (!parsed) {
        UsageHint::print(context.err, "copy", parsed.error().message);
        return kUsage;
    }
    // selectionFrom indexes positionals [0] and [1] and relies on this check for exactly two.
    if (parsed->positionals().size() != 2) {
        UsageHint::print(context.err, "copy", "needs SOURCE and DESTINATION");
        return kUsage;
    }
    const bool verbose = parsed->has("-v") || parsed->has("--verbose");
    // The list would break the one JSON object; a dry run lists each file anyway.
    if (verbose && parsed->has("--json")) {
        UsageHint::print(context.err, "copy", "--verbose does not go with --json");
        return kUsage;
    }
    const auto selection = selectionFrom(*parsed, context);
    if (!selection) {
        context.err << "tavelin-cli copy: " << selection.error().message << "\n";
        if (parsed->has("--json")) {
            Json::printError(context.out, selection.error().message);
        }
        return kUsage;
    }

    const bool dryRun = parsed->has("--dry-run");
    const bool json = parsed->has("--json");
    // The engine gets its volumes and file operations from the context. The share mounter may be
    // null, the Context default, in which case a typed destination that is not mounted fails.
    CopyEngine engine(context.volumes, context.fileOps);
    engine.useShareMounter(context.shareMounter);
    const bool rawBytes = parsed->has("--bytes");
    // The progress line is shown only when standard error is a terminal and the run is neither
    // JSON nor a dry run. It also receives context.stop.
    ProgressLine progress(context.err, context.errIsTerminal && !json && !dryRun, context.stop);
    progress.rawBytes(rawBytes);
    if (verbose) {
        // With -v, the progress line also lists each placed file, and it writes that list to
        // standard output.
        progress.listPlacedFiles(context.out);
    }
    auto result = engine.runCopy(*selection, &progress, dryRun ? RunMode::DryRun : RunMode::Copy);
    // finish is called before the result is checked, so it also runs on the error path, ahead of
    // any message.
    progress.finish();
    if (!result) {
        // The message is escaped for the terminal here, while Json::printError receives the
        // unescaped text.
        context.err << "tavelin-cli copy: " << TerminalText::escape(result.error().message) << "\n";
        if (json) {
            Json::printError(context.out, result.error().message);
        }
        return kUsage;
    }
    // excluding is true only when --exclude was given, since selection.exclude holds that option's
    // raw text.
    return report(*result, json, dryRun, !selection->exclude.empty(), rawBytes, context);
}

} // namespace tavelin::cli
