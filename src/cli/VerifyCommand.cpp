/*
 * Runs the verify command. It parses the arguments, then builds a Selection either from a stored
 * task (opening the task file) or from SOURCE, DESTINATION and the pattern options, and merges any
 * --exclude patterns into it. It hands the Selection to Verifier with a progress line, then prints
 * one summary line or one JSON object on standard output. Each difference and each unreadable file
 * goes to standard error. A task run is recorded in the task's history before the exit status is
 * chosen, and a stop takes precedence over differences.
 */
#include "cli/VerifyCommand.h"

#include "cli/Arguments.h"
#include "cli/ByteSize.h"
#include "cli/Context.h"
#include "cli/ExitCode.h"
#include "cli/Json.h"
#include "cli/JsonKeys.h"
#include "cli/JsonObject.h"
#include "cli/Paths.h"
#include "cli/ReadRateLine.h"
#include "cli/StoreOpener.h"
#include "cli/TaskTarget.h"
#include "cli/TerminalText.h"
#include "cli/UsageHint.h"
#include "cli/VersionOptions.h"
#include "core/copy/ExclusionRules.h"
#include "core/copy/WildcardPattern.h"
#include "core/restore/SideRunReport.h"
#include "core/restore/Verifier.h"
#include "core/util/Clock.h"

#include <optional>
#include <ostream>

namespace tavelin::cli {

std::string VerifyCommand::summary() const {
    return "compare the bytes of up-to-date copies with their sources";
}

std::string VerifyCommand::usage() const {
    return "usage: tavelin-cli verify SOURCE DESTINATION [--pattern P] [--exclude P]\n"
           "                          [--subfolders] [--keep-versions] [--repair] [--json]\n"
           "                          [--bytes]\n"
           "       tavelin-cli verify --task NAME [--exclude P] [--repair] [--json] [--bytes]\n"
           "                          [--db FILE]\n"
           "  --pattern P            file-name pattern, several separated by ';' (default *.*)\n"
           "  --exclude P            leave out what these patterns match, as copy does (with\n"
           "                         --task: besides what the task leaves out)\n"
           "  --subfolders           include the sub-folders\n"
           "  --task NAME            the task's source, destination, pattern and sub-folders\n"
           "  --repair               copy the source over each copy that differs\n"
           "  --keep-versions        with --repair: keep the differing copy as a kept version\n"
           "                         (a task keeps it when the task keeps versions)\n"
           "  --json                 print one JSON object instead of the summary line\n"
           "  --bytes                sizes as exact numbers of bytes\n"
           "  --db FILE              the task file (default: as tasks uses it)\n"
           "Reads every source file whose copy the copy rule calls up to date (same size and\n"
           "time) and compares the bytes of both. Each copy that differs (\"differs from its\n"
           "source\") and each file that cannot be read goes to standard error. A verification\n"
           "of a task (--task) goes into its history. Exit status: 0 all equal, 1 differences\n"
           "or unreadable files, 2 bad usage or input, 3 stopped.\n";
}

namespace {

// Verifier's summary from SideRunReport, then the bytes read, joined by " -:- "; `rawBytes` (from
// --bytes) makes the size an exact byte count.
std::string summaryLine(const VerifyResult& r, bool rawBytes) {
    return SideRunReport::verifySummary(r) + " -:- " + ByteSize::text(r.bytesRead, rawBytes) +
           " read";
}

// The differing and unreadable counts are the sizes of the two lists, which follow the counts in
// full under their own keys.
void printJson(std::ostream& out, const VerifyResult& r) {
    using K = JsonKeys;
    JsonObject(out)
        .number(K::kScanned, r.files)
        .number(K::kCompared, r.compared)
        .number(K::kEqual, r.equal)
        .number(K::kDiffer, r.differences.size())
        .number(K::kUnreadable, r.failures.size())
        .number(K::kNotCompared, r.notCompared)
        .number(K::kRepaired, r.repaired)
        .number(K::kBytes, r.bytesRead)
        .boolean(K::kStopped, r.stopped)
        .failures(K::kDifferences, r.differences)
        .failures(K::kErrors, r.failures)
        .close();
    // Ends the object with a new line so the output is one complete line.
    out << "\n";
}

} // namespace

int VerifyCommand::run(const std::vector<std::string>& args, Context& context) {
    // The first list holds the flags that take no value, and the second holds the options that
    // take one.
    auto parsed =
        Arguments::parse(args, {"--json", "--bytes", "--subfolders", "--repair", "--keep-versions"},
                         {"--task", "--pattern", "--exclude", "--db"});
    if (!parsed) {
        UsageHint::print(context.err, "verify", parsed.error().message);
        return kUsage;
    }
    const bool json = parsed->has("--json");
    // Handles failures after parsing: the message is escaped for the terminal but given unescaped
    // to the JSON error. Every such failure, including store and verifier errors, exits with
    // kUsage.
    const auto failed = [&](const std::string& message) {
        context.err << "tavelin-cli verify: " << TerminalText::escape(message) << "\n";
        if (json) {
            Json::printError(context.out, message);
        }
        return kUsage;
    };
    const auto* taskName = parsed->value("--task");
    std::optional<TaskStore> store;
    Selection selection;
    if (taskName != nullptr) {
        // A task supplies its own folders, pattern, sub-folders and version keeping, so these are
        // refused; --exclude and --repair still apply.
        if (!parsed->positionals().empty() || parsed->has("--subfolders") ||
            parsed->value("--pattern") != nullptr || parsed->has("--keep-versions")) {
            UsageHint::print(context.err, "verify",
                             "--task takes the task's own folders, pattern and versions");
            return kUsage;
        }
        // Opened for change, because the finished verification is written into the task's history
        // at the end.
        auto opened = StoreOpener::open(parsed->value("--db"), context, StoreOpener::Use::Change);
        if (!opened) {
            return failed(opened.error().message);
        }
        // Kept for the end of the run; its presence is also what marks this as a task run when
        // deciding whether to record.
        store.emplace(std::move(*opened));
        auto target = TaskTarget::find(*store, *taskName, context);
        if (!target) {
            return failed(target.error().message);
        }
        selection = target->selection;
    } else {
        // Exactly two positionals: fewer or more is a usage error.
        if (parsed->positionals().size() != 2) {
            UsageHint::print(context.err, "verify",
                             "needs SOURCE and DESTINATION (or --task NAME)");
            return kUsage;
        }
        // Both roots are made absolute before use.
        selection.sourceRoot = Paths::absolute(parsed->positionals()[0]);
        selection.destinationRoot = Paths::absolute(parsed->positionals()[1]);
        if (const auto* p = parsed->value("--pattern")) {
            // A bad pattern is refused before anything is read. Without --pattern, the Selection's
            // own pattern stays.
            if (auto ok = WildcardPattern::check(*p); !ok) {
                return failed(ok.error().message);
            }
            selection.pattern = *p;
        }
        selection.subfolders = parsed->has("--subfolders");
        selection.keepVersions = parsed->has("--keep-versions");
    }
    // Left out as a copy run leaves them out; with --task, in addition to the task's own.
    if (const auto* p = parsed->value("--exclude")) {
        if (auto ok = ExclusionRules::parse(*p); !ok) {
            return failed(ok.error().message);
        }
        // Joins with ';' only when both lists are non-empty: a task's "*.tmp" plus "cache" gives
        // "*.tmp;cache", while an empty side gives plain concatenation with no stray ';'.
        selection.exclude = selection.exclude.empty() || p->empty() ? selection.exclude + *p
                                                                    : selection.exclude + ";" + *p;
    }
    // Taken before the run so the history entry spans the whole verification.
    const Instant started = context.clock.instant();
    // The second argument is true only when standard error is a terminal and --json is off, so the
    // progress line stays out of JSON runs.
    ReadRateLine progress(context.err, context.errIsTerminal && !json, context.stop);
    auto result = Verifier(context.volumes, context.fileOps)
                      .verify(selection, &progress, parsed->has("--repair"));
    // Finished before anything else is printed, whether the run succeeded or failed.
    progress.finish();
    if (!result) {
        return failed(result.error().message);
    }
    if (json) {
        printJson(context.out, *result);
    } else {
        context.out << summaryLine(*result, parsed->has("--bytes")) << "\n";
    }
    // Differences first, then unreadable files, each as "path: reason" with both parts escaped.
    for (const auto* list : {&result->differences, &result->failures}) {
        for (const auto& f : *list) {
            context.err << TerminalText::escape(f.path) << ": " << TerminalText::escape(f.reason)
                        << "\n";
        }
    }
    // Recorded for every task run that produced a result: stopped, with differences, or all equal.
    if (store) {
        const auto entry =
            SideRunReport::verifyEntry(*taskName, *result, started, context.clock.instant());
        TaskTarget::record(*store, entry, context, "verify");
    }
    // A stop gives exit 3 even when differences were also found.
    if (result->stopped) {
        context.err << "tavelin-cli verify: stopped before the end\n";
        return kStopped;
    }
    // kDone (0) only when everything compared equal; otherwise kFailures (1).
    return result->allEqual() ? kDone : kFailures;
}

} // namespace tavelin::cli
