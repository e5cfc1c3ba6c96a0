/*
 * Implements the count subcommand. It checks the --pattern and --exclude texts before any folder
 * is read, then hands a Selection to CopyEngine::countFiles and reports the totals as plain lines
 * or as one JSON object. Unreadable entries go to standard error after the report. The exit code
 * is chosen last: a stop beats failures, and failures beat done. The engine polls the Context's
 * stop flag through a lambda, so after an interrupt the totals gathered so far are still printed.
 */
#include "cli/CountCommand.h"

#include "cli/Arguments.h"
#include "cli/ByteSize.h"
#include "cli/Context.h"
#include "cli/ExitCode.h"
#include "cli/Json.h"
#include "cli/JsonKeys.h"
#include "cli/JsonObject.h"
#include "cli/Paths.h"
#include "cli/TerminalText.h"
#include "cli/UsageHint.h"
#include "core/copy/CopyEngine.h"
#include "core/copy/ExclusionRules.h"
#include "core/copy/WildcardPattern.h"

#include <ostream>

namespace tavelin::cli {

std::string CountCommand::summary() const {
    return "count the matching files, the sub-folders and the total size under SOURCE";
}

std::string CountCommand::usage() const {
    return "usage: tavelin-cli count SOURCE [--pattern P] [--exclude P] [--subfolders] [--json]\n"
           "                         [--bytes]\n"
           "  --pattern P     file-name pattern, several separated by ';' (default *.*)\n"
           "  --exclude P     leave out what these patterns match, several separated by ';':\n"
           "                  a name anywhere (*.tmp), a folder with a trailing '/'\n"
           "                  (node_modules/), a path below SOURCE when it holds a '/'\n"
           "                  (photos/raw/, **/cache/); such a folder is not entered\n"
           "  --subfolders    include the sub-folders\n"
           "  --json          print one JSON object (with excluded_files and excluded_folders)\n"
           "  --bytes         the size as an exact number of bytes, not in KiB, MiB, GiB\n"
           "Exit status: 0 done, 1 something could not be read (listed on standard error),\n"
           "2 bad usage or input, 3 stopped before the end.\n";
}

int CountCommand::run(const std::vector<std::string>& args, Context& context) {
    // The first list holds the switches that stand alone; the second holds those that take a value
    // (P).
    auto parsed =
        Arguments::parse(args, {"--subfolders", "--json", "--bytes"}, {"--pattern", "--exclude"});
    if (!parsed) {
        UsageHint::print(context.err, "count", parsed.error().message);
        return kUsage;
    }
    // No positional and several positionals are both usage errors (status 2).
    if (parsed->positionals().size() != 1) {
        UsageHint::print(context.err, "count", "needs one SOURCE folder");
        return kUsage;
    }
    Selection selection;
    // Made absolute against the working folder before the engine sees it; an empty argument stays
    // empty (see Paths::absolute).
    selection.sourceRoot = Paths::absolute(parsed->positionals()[0]);
    if (const auto* p = parsed->value("--pattern")) {
        // A malformed pattern is a usage error. With --json, an {"error":...} object still goes to
        // standard output, so a script reading stdout gets valid JSON.
        if (auto ok = WildcardPattern::check(*p); !ok) {
            context.err << "tavelin-cli count: " << ok.error().message << "\n";
            if (parsed->has("--json")) {
                Json::printError(context.out, ok.error().message);
            }
            return kUsage;
        }
        selection.pattern = *p;
    }
    if (const auto* x = parsed->value("--exclude")) {
        // The rules are parsed here only to check them: the parsed form is dropped and Selection
        // keeps the raw text.
        if (auto ok = ExclusionRules::parse(*x); !ok) {
            context.err << "tavelin-cli count: " << TerminalText::escape(ok.error().message)
                        << "\n";
            if (parsed->has("--json")) {
                Json::printError(context.out, ok.error().message);
            }
            return kUsage;
        }
        selection.exclude = *x;
    }
    selection.subfolders = parsed->has("--subfolders");

    const CopyEngine engine(context.volumes, context.fileOps);
    // The lambda reads the atomic flag each time the engine polls it, so a stop requested mid-walk
    // can end the count early.
    const auto result = engine.countFiles(selection, [&] { return context.stop.load(); });
    // This branch means the count failed as a whole, as opposed to single unreadable entries,
    // which land in failures. It exits with kUsage, status 2.
    if (!result) {
        context.err << "tavelin-cli count: " << TerminalText::escape(result.error().message)
                    << "\n";
        if (parsed->has("--json")) {
            Json::printError(context.out, result.error().message);
        }
        return kUsage;
    }
    const auto& t = result->totals;
    if (parsed->has("--json")) {
        using K = JsonKeys;
        // Every key is written even when its value is zero. The failures go into "errors" here and
        // also, as lines, to standard error below.
        JsonObject(context.out)
            .number(K::kFiles, t.totalFiles)
            .number(K::kFolders, t.totalFolders)
            .number(K::kBytes, t.totalSize)
            .number(K::kFailed, result->failures.size())
            .boolean(K::kStopped, result->stopped)
            .failures(K::kErrors, result->failures)
            .number(K::kExcludedFiles, t.excludedFiles)
            .number(K::kExcludedFolders, t.excludedFolders)
            .close();
        context.out << "\n";
    } else {
        context.out << "Folders: " << t.totalFolders << "\nFiles: " << t.totalFiles
                    << "\nSize: " << ByteSize::text(t.totalSize, parsed->has("--bytes")) << "\n";
        // The left-out line appears only when --exclude was given, so a plain count keeps its
        // three lines.
        if (!selection.exclude.empty()) {
            context.out << "Left out: " << t.excludedFiles << " files, " << t.excludedFolders
                        << " folders\n";
        }
    }
    // Each unreadable path is printed with its reason, whichever output format was chosen.
    for (const auto& f : result->failures) {
        context.err << TerminalText::escape(f.path) << ": " << TerminalText::escape(f.reason)
                    << "\n";
    }
    if (result->stopped) {
        context.err << "tavelin-cli count: stopped before the end\n";
        return kStopped;
    }
    // Example: 40 files counted, 2 unreadable and not stopped gives kFailures, status 1.
    return result->failures.empty() ? kDone : kFailures;
}

} // namespace tavelin::cli
