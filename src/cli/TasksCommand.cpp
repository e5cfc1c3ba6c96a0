/*
 * Implements the tasks subcommands. run dispatches on the first word to list, add, edit, pause or
 * resume, remove, run and history. Each action goes through withStore: it accepts --db, parses the
 * arguments, checks the name count, opens the store with the Use the action needs, and then calls
 * the action's body. A failure before or inside a body is printed on stderr and returns the usage
 * code. add and edit share fillDraft, which checks the options and writes them into a TaskRecord
 * that the store then saves.
 */
#include "cli/TasksCommand.h"

#include "cli/Arguments.h"
#include "cli/Context.h"
#include "cli/ExitCode.h"
#include "cli/Paths.h"
#include "cli/ProgressLine.h"
#include "cli/StoreOpener.h"
#include "cli/SummaryLine.h"
#include "cli/TaskTable.h"
#include "cli/TerminalText.h"
#include "cli/UsageHint.h"
#include "cli/WriteRate.h"
#include "core/copy/CopyEngine.h"
#include "core/copy/ExclusionRules.h"
#include "core/copy/WildcardPattern.h"
#include "core/net/CredentialsFile.h"
#include "core/net/NetworkAddress.h"
#include "core/platform/NetworkShare.h"
#include "core/platform/VolumeIdentity.h"
#include "core/tasks/TaskInterval.h"
#include "core/tasks/TaskRunner.h"
#include "core/tasks/UpdateRates.h"
#include "core/util/Clock.h"

#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <utility>

namespace tavelin::cli {

std::string TasksCommand::summary() const {
    return "list, add, edit, pause, resume, remove or run the scheduled tasks";
}

std::string TasksCommand::usage() const {
    return "usage: tavelin-cli tasks list [--json | --names] [--db PATH]\n"
           "       tavelin-cli tasks add NAME --source S --destination D --every INTERVAL\n"
           "                             [--pattern P] [--exclude P] [--subfolders]\n"
           "                             [--typed-destination]\n"
           "                             [--no-catch-up] [--on-change [--settle S]]\n"
           "                             [--keep-versions [--versions-days N]] [--on-drive]\n"
           "                             [--limit-rate RATE] [--credentials FILE] [--db PATH]\n"
           "       tavelin-cli tasks edit NAME [--rename NEW] [--source S] [--destination D]\n"
           "                              [--every INTERVAL] [--pattern P] [--exclude P]\n"
           "                              [--typed-destination]\n"
           "                              [--subfolders | --no-subfolders]\n"
           "                              [--catch-up | --no-catch-up]\n"
           "                              [--on-change | --no-on-change] [--settle S]\n"
           "                              [--keep-versions | --no-keep-versions]\n"
           "                              [--versions-days N] [--on-drive | --no-on-drive]\n"
           "                              [--limit-rate RATE] [--credentials FILE] [--db PATH]\n"
           "       tavelin-cli tasks pause NAME [--db PATH]\n"
           "       tavelin-cli tasks resume NAME [--db PATH]\n"
           "       tavelin-cli tasks remove NAME [--db PATH]\n"
           "       tavelin-cli tasks run NAME [-v|--verbose] [--bytes] [--db PATH]\n"
           "       tavelin-cli tasks history [NAME | --window] [--limit N] [--json] [--bytes] "
           "[--db PATH]\n"
           "INTERVAL is what the update-rate box takes: \"15 Min\", \"30 Min\", \"1  hrs\",\n"
           "\"2  hrs\" (in any spacing and case: \"15min\", \"2 Hrs\") or a time between runs\n"
           "as hh:mm (\"07:30\").\n"
           "A task catches up: a run missed while no scheduler ran is made up soon after\n"
           "`serve` or the window starts (--no-catch-up: the next run is one interval after\n"
           "the start). A task writes only onto the drive it was saved for: when another\n"
           "file system is there (an unplugged drive's empty folder), the run writes nothing,\n"
           "fails with \"destination drive is not connected\" and runs when the drive is back.\n"
           "--on-change: the task also runs once its source has been quiet for S seconds\n"
           "(default 10, 1 to 3600) after a file was written, moved in or a folder made, while\n"
           "`serve` or the window runs; interval runs go on as before.\n"
           "--exclude P: the task's runs leave out what these patterns match (several\n"
           "separated by ';'), with the rules of --pattern: a name anywhere (*.tmp, ~$*),\n"
           "a folder with a trailing '/' (node_modules/), a path below the source when it\n"
           "holds a '/' (photos/raw/, **/cache/). Such a folder is not entered or watched;\n"
           "edit --exclude \"\" leaves nothing out again.\n"
           "--on-drive: the task also runs once soon after the drive of its destination is\n"
           "connected (mounted), each time it comes back, while `serve` or the window runs; a\n"
           "drive seen away and connected while neither ran is run for at their start.\n"
           "--limit-rate RATE: its runs write at most RATE bytes per second (5M = 5 MiB/s,\n"
           "500K, a plain number in bytes; 0 = no limit).\n"
           "edit changes only the options given (--no-subfolders, --catch-up, --no-on-change,\n"
           "--no-keep-versions and --no-on-drive turn an option off); --rename NEW renames the\n"
           "task and its history. A new interval counts from now; the history and last run\n"
           "stay.\n"
           "pause: the task keeps its status and is not run on its interval, for a change or\n"
           "for its drive until resume; resumed, it runs one interval later.\n"
           "A typed destination (--typed-destination, or a URI such as smb://server/share/dir\n"
           "or sftp://user@host:port/dir) that is not mounted is mounted when the task runs;\n"
           "--credentials FILE names the file with its login (username=, password=, domain=;\n"
           "the user's own, chmod 600): only the file's path is stored with the task, and\n"
           "edit --credentials '' forgets it.\n"
           "list --names prints each task's name as it is stored, one a line, for scripts\n"
           "and shell completion.\n"
           "run -v (--verbose) lists each file as it is placed and each version kept.\n"
           "--bytes gives sizes as exact numbers of bytes, not in KiB, MiB, GiB.\n"
           "history shows the runs, newest first (default --limit 20), with the failures of\n"
           "each (the first 100 are kept); the last 1,000 runs of each task are kept.\n"
           "A run still going shows \"Running\"; one whose program ended before it did\n"
           "(killed, a crash, a power cut) shows \"Interrupted\" and is made up soon after\n"
           "the next start. --window shows the runs of the window's own selection (Run and\n"
           "the update-rate box), listed as \"(this window)\".\n"
           "The task file is --db, else $TAVELIN_DB, else tasks.db beside the program,\n"
           "else ~/.local/share/Tavelin/tasks.db.\n";
}

int TasksCommand::run(const std::vector<std::string>& args, Context& context) {
    // With no action word there is nothing to dispatch, so the hint lists the accepted actions.
    if (args.empty()) {
        UsageHint::print(context.err, "tasks",
                         "needs list, add, edit, pause, resume, remove, run or history");
        return kUsage;
    }
    // Each action sees only the words after its own name.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "list") {
        return list(rest, context);
    }
    if (args[0] == "add") {
        return add(rest, context);
    }
    if (args[0] == "edit") {
        return edit(rest, context);
    }
    // pause and resume share one body, and the bool says which state to set.
    if (args[0] == "pause" || args[0] == "resume") {
        return pause(rest, context, args[0] == "pause");
    }
    if (args[0] == "remove") {
        return remove(rest, context);
    }
    if (args[0] == "run") {
        return runTask(rest, context);
    }
    if (args[0] == "history") {
        return history(rest, context);
    }
    UsageHint::print(context.err, "tasks", "unknown action '" + args[0] + "'");
    return kUsage;
}

namespace {

// The interval an --every value gives: a rate in any spacing and case, or hh:mm ("7:30" too).
std::string intervalTyped(const std::string& every) {
    // A named rate is matched in any spacing and case, so "15min" and "15 Min" give the same
    // interval.
    if (const std::string rate = UpdateRates::canonicalRate(every); !rate.empty()) {
        return UpdateRates::intervalFor(rate);
    }
    const auto colon = every.find(':');
    // A single-digit hour gets a leading zero: "7:30" has its colon at index 1 and a length of 4,
    // so it becomes "07:30".
    if (colon == 1 && every.size() == 4) {
        return UpdateRates::intervalFor("0" + every);
    }
    // Any other text is passed on as it is. fillDraft then checks the result with
    // TaskInterval::parse and refuses what does not parse.
    return UpdateRates::intervalFor(every);
}

// Parses, opens the store, and reports problems the same way for every action.
constexpr std::size_t kOptionalName = 99;

template <class Body>
int withStore(const char* action, StoreOpener::Use use, const std::vector<std::string>& args,
              const std::set<std::string>& flags, std::set<std::string> options,
              std::size_t positionals, Context& context, Body body) {
    // options is taken by value, so --db can be added to the copy. Every action accepts it without
    // listing it.
    options.insert("--db");
    auto parsed = Arguments::parse(args, flags, options);
    if (!parsed) {
        UsageHint::print(context.err, std::string("tasks ") + action, parsed.error().message);
        return kUsage;
    }
    // The message follows the expected count: one name is "needs one task NAME", and zero is
    // "takes no NAME".
    if (positionals != kOptionalName && parsed->positionals().size() != positionals) {
        UsageHint::print(context.err, std::string("tasks ") + action,
                         positionals ? "needs one task NAME" : "takes no NAME");
        return kUsage;
    }
    // The Use decides whether a missing file is created and how thoroughly the file is checked.
    auto store = StoreOpener::open(parsed->value("--db"), context, use);
    if (!store) {
        context.err << "tavelin-cli tasks " << action << ": " << store.error().message << "\n";
        return kUsage;
    }
    // Whatever the body returns is the action's exit code.
    return body(*parsed, *store);
}

} // namespace

int TasksCommand::list(const std::vector<std::string>& args, Context& context) {
    return withStore("list", StoreOpener::Use::Read, args, {"--json", "--names"}, {}, 0, context,
                     [&](const Arguments& a, TaskStore& store) {
                         // The two output forms cannot both be chosen.
                         if (a.has("--json") && a.has("--names")) {
                             UsageHint::print(context.err, "tasks list",
                                              "--json and --names exclude each other");
                             return int{kUsage};
                         }
                         // A store error while listing is told on stderr, and nothing is printed
                         // on stdout.
                         auto tasks = store.listTasks();
                         if (!tasks) {
                             context.err << "tavelin-cli tasks list: " << tasks.error().message
                                         << "\n";
                             return int{kUsage};
                         }
                         if (a.has("--names")) {
                             // Raw, unescaped, so completion inserts the name as stored.
                             // New names hold no control character; one that a file from an
                             // older build may hold with a new line is left out, as one a
                             // line cannot carry it.
                             for (const auto& t : *tasks) {
                                 if (t.task_name.find('\n') == std::string::npos) {
                                     context.out << t.task_name << "\n";
                                 }
                             }
                         } else if (a.has("--json")) {
                             // JSON carries the fields with a JSON key. Text shows the headed
                             // columns and each task's exclusions on a line of their own.
                             TaskTable::printJson(context.out, *tasks);
                         } else {
                             TaskTable::printText(context.out, *tasks);
                         }
                         return int{kDone};
                     });
}

namespace {

// Flags take no value, while options take one. edit adds the turning-off flags and --rename to
// copies of these sets.
const std::set<std::string> kAddFlags{"--subfolders", "--typed-destination", "--no-catch-up",
                                      "--on-change",  "--keep-versions",     "--on-drive"};
const std::set<std::string> kAddOptions{"--source",        "--destination", "--every",
                                        "--pattern",       "--exclude",     "--settle",
                                        "--versions-days", "--limit-rate",  "--credentials"};

// A whole number from `low` to `high`, or nothing.
std::optional<int> wholeNumber(const std::string& text, int low, int high) {
    // std::stoi throws on text with no leading number or one out of int's range, so both cases
    // give nothing. stoi skips leading white space and counts it in used, so " 10" is accepted.
    std::size_t used = 0;
    int n = 0;
    try {
        n = std::stoi(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // used must cover the whole text, so "10s" is refused. The number must also lie within [low,
    // high]: "0" is refused for --settle, whose low is 1.
    if (used == 0 || used != text.size() || n < low || n > high) {
        return std::nullopt;
    }
    return n;
}

// Sets the draft's fields from the options given: every field for add, only those given for
// edit (where a field can also be turned off). A usage error is told and its exit code given.
std::optional<int> fillDraft(const Arguments& a, TaskRecord& draft, bool editing,
                             const std::string& action, Context& context) {
    // fillDraft returns nothing when every option is accepted, or the exit code to return
    // otherwise. The order of the steps matters. Destination is handled before credentials, since
    // credentials check the typed flag it sets. Keep-versions comes before --versions-days, and
    // on-change before --settle.
    const std::string prefix = "tavelin-cli tasks " + action + ": ";
    const auto* source = a.value("--source");
    const auto* destination = a.value("--destination");
    const auto* every = a.value("--every");
    // add needs all three options. edit keeps the stored values for any that are not given.
    if (!editing && (source == nullptr || destination == nullptr || every == nullptr)) {
        UsageHint::print(context.err, "tasks add", "needs --source, --destination and --every");
        return int{kUsage};
    }
    // An empty source or destination is refused for both add and edit.
    if ((source != nullptr && source->empty()) ||
        (destination != nullptr && destination->empty())) {
        context.err << prefix << "--source and --destination need a folder\n";
        return int{kUsage};
    }
    // The destination is only reworked when one is given or --typed-destination is present. An
    // edit with neither keeps the stored destination and its typed flag.
    if (a.has("--typed-destination") || destination != nullptr) {
        if (destination != nullptr) {
            draft.task_destination = *destination;
        }
        // A URI is never a local folder name.
        draft.task_uncpath =
            a.has("--typed-destination") || NetworkShare::isUri(draft.task_destination);
        if (!draft.task_uncpath) {
            draft.task_destination = Paths::absolute(draft.task_destination);
        }
    }
    // This checks the draft's destination, not only the option. So an edit that adds just
    // --typed-destination, or any edit of a task with a stored URI destination, checks the stored
    // destination too.
    if (a.has("--typed-destination") || NetworkShare::isUri(draft.task_destination)) {
        if (auto ok = NetworkShare::checkTyped(draft.task_destination); !ok) {
            context.err << prefix << TerminalText::escape(ok.error().message) << "\n";
            return int{kUsage};
        }
    }
    if (source != nullptr) {
        // A URI source is refused; the task copies only from a local folder.
        if (NetworkShare::isUri(*source)) {
            context.err << prefix << "cannot copy from '" << TerminalText::escape(*source)
                        << "': a URI is not supported yet; type the folder where it is "
                           "mounted\n";
            return int{kUsage};
        }
        draft.task_source = Paths::absolute(*source);
    }
    // The subfolders setting changes only when one of its pair is given. For add, --subfolders
    // alone turns it on, and without it the setting is off.
    if (a.has("--subfolders") || a.has("--no-subfolders")) {
        draft.task_subfolders = a.has("--subfolders");
    }
    if (every != nullptr) {
        // The typed interval is normalized first and then checked. A value that still does not
        // parse is refused with the accepted forms.
        draft.task_interval = intervalTyped(*every);
        if (!TaskInterval::parse(draft.task_interval)) {
            context.err << prefix
                        << "Please enter or select the update interval! --every takes \"15 Min\", "
                           "\"30 Min\", \"1  hrs\", \"2  hrs\" (in any spacing and case) or a time "
                           "between runs as hh:mm (\"07:30\"), not '"
                        << TerminalText::escape(*every) << "'\n";
            return int{kUsage};
        }
    }
    if (const auto* p = a.value("--pattern")) {
        // The pattern is checked before it is stored, so a bad pattern leaves the draft unchanged.
        if (auto ok = WildcardPattern::check(*p); !ok) {
            context.err << prefix << ok.error().message << "\n";
            return int{kUsage};
        }
        draft.task_filetypes = *p;
    }
    if (const auto* x = a.value("--exclude")) {
        // Exclusions are parsed only to check them; the text is stored as typed.
        if (auto ok = ExclusionRules::parse(*x); !ok) {
            context.err << prefix << TerminalText::escape(ok.error().message) << "\n";
            return int{kUsage};
        }
        draft.task_exclude = *x;
    }
    // Catch-up is on by default for add unless --no-catch-up is given. For edit it changes only
    // when --catch-up or --no-catch-up is given.
    if (!editing || a.has("--no-catch-up") || a.has("--catch-up")) {
        draft.task_catchup = !a.has("--no-catch-up");
    }
    if (!editing || a.has("--on-change") || a.has("--no-on-change")) {
        // On-change and on-drive are off by default for add, and edit changes them only when one
        // of their flags is given.
        draft.task_onchange = a.has("--on-change");
    }
    if (!editing || a.has("--on-drive") || a.has("--no-on-drive")) {
        draft.task_ondrive = a.has("--on-drive");
    }
    if (const auto* rate = a.value("--limit-rate")) {
        // A rate that does not parse is refused. Without --limit-rate the draft keeps its value:
        // the stored one for edit, the default one for add.
        const auto limit = WriteRate::parse(*rate);
        if (!limit) {
            context.err << prefix << limit.error().message << "\n";
            return int{kUsage};
        }
        draft.task_limit_rate = *limit;
    }
    // Turning versions off also resets the kept days to 0, so no stale day count stays with a task
    // that keeps no versions.
    if (!editing || a.has("--keep-versions") || a.has("--no-keep-versions")) {
        draft.task_keepversions = a.has("--keep-versions");
        if (!draft.task_keepversions) {
            draft.task_versionsdays = 0;
        }
    }
    if (const auto* days = a.value("--versions-days")) {
        // This reads the draft, not the flag. On edit, --versions-days alone is accepted when the
        // task already keeps versions. The range runs from 1 to 1 << 30 days.
        if (!draft.task_keepversions) {
            context.err << prefix << "--versions-days goes with --keep-versions\n";
            return int{kUsage};
        }
        const auto n = wholeNumber(*days, 1, 1 << 30);
        if (!n) {
            context.err << prefix << "--versions-days needs a whole number of days, 1 or more\n";
            return int{kUsage};
        }
        draft.task_versionsdays = *n;
    }
    if (const auto* settle = a.value("--settle")) {
        // As with versions, this reads the draft, so on-change may be set now or already stored.
        // The settle time must be 1 to 3600 seconds.
        if (!draft.task_onchange) {
            context.err << prefix << "--settle goes with --on-change\n";
            return int{kUsage};
        }
        const auto seconds = wholeNumber(*settle, 1, 3600);
        if (!seconds) {
            context.err << prefix << "--settle needs whole seconds from 1 to 3600\n";
            return int{kUsage};
        }
        draft.task_settle = *seconds;
    }
    if (const auto* file = a.value("--credentials")) {
        // Credentials need a typed destination, whether set above or already stored.
        if (!draft.task_uncpath) {
            context.err << prefix
                        << "--credentials goes with a typed network destination "
                           "(--typed-destination or a URI)\n";
            return int{kUsage};
        }
        // An empty value passes without a check, because it forgets the stored credentials.
        if (!file->empty()) {
            if (auto ok = CredentialsFile::check(*file); !ok) {
                context.err << prefix << TerminalText::escape(ok.error().message) << "\n";
                return int{kUsage};
            }
        }
        // Only where the login is kept: the password stays in the user's own file.
        draft.task_credentials = file->empty() ? std::string() : Paths::absolute(*file);
    }
    // The volume identity is recomputed whenever the destination, its typed flag or the
    // credentials may have changed. A network destination takes it from its address and
    // credentials, and a local one from the UUID of the folder's volume.
    if (!editing || destination != nullptr || a.has("--typed-destination") ||
        a.value("--credentials") != nullptr) {
        draft.task_volume =
            draft.task_uncpath
                ? NetworkAddress::identityOf(draft.task_destination, draft.task_credentials)
                : context.volumeIdentity.uuidOf(draft.task_destination);
    }
    return std::nullopt;
}

// Saved all the same: the folder may be on a drive that is plugged in later.
void warnMissingSource(const TaskRecord& task, const std::string& action, Context& context) {
    // A source that cannot be stat'ed, or that is not a folder, only draws a warning.
    if (struct stat st{}; ::stat(task.task_source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        context.err << "tavelin-cli tasks " << action << ": warning: the source folder '"
                    << TerminalText::escape(task.task_source)
                    << "' does not exist now; the task's runs fail until it does\n";
    }
}

} // namespace

int TasksCommand::add(const std::vector<std::string>& args, Context& context) {
    // add is the only action opened with Create, so its first task makes the folder and the file.
    return withStore("add", StoreOpener::Use::Create, args, kAddFlags, kAddOptions, 1, context,
                     [&](const Arguments& a, TaskStore& store) {
                         TaskRecord draft;
                         // withStore has already checked that there is exactly one positional
                         // word.
                         draft.task_name = a.positionals()[0];
                         if (auto refused = fillDraft(a, draft, false, "add", context)) {
                             return *refused;
                         }
                         // The next run is set by the store from the current instant given here.
                         auto saved = store.addTask(draft, context.clock.instant());
                         if (!saved) {
                             context.err << "tavelin-cli tasks add: "
                                         << TerminalText::escape(saved.error().message) << "\n";
                             return int{kUsage};
                         }
                         context.out << "Task '" << TerminalText::escape(saved->task_name)
                                     << "' saved; next run " << saved->task_nextdate->display()
                                     << "\n";
                         // The warning comes after the saved line, because the task is kept either
                         // way.
                         warnMissingSource(*saved, "add", context);
                         return int{kDone};
                     });
}

int TasksCommand::edit(const std::vector<std::string>& args, Context& context) {
    // edit accepts everything add does, plus the flags that turn options off and --rename.
    auto flags = kAddFlags;
    flags.insert(
        {"--no-subfolders", "--catch-up", "--no-on-change", "--no-keep-versions", "--no-on-drive"});
    auto options = kAddOptions;
    options.insert("--rename");
    return withStore(
        "edit", StoreOpener::Use::Change, args, flags, options, 1, context,
        [&](const Arguments& a, TaskStore& store) {
            // Giving both halves of an on/off pair is refused before the store is read.
            for (const auto& [on, off] : {std::pair{"--subfolders", "--no-subfolders"},
                                          {"--catch-up", "--no-catch-up"},
                                          {"--on-change", "--no-on-change"},
                                          {"--keep-versions", "--no-keep-versions"},
                                          {"--on-drive", "--no-on-drive"}}) {
                if (a.has(on) && a.has(off)) {
                    UsageHint::print(context.err, "tasks edit",
                                     std::string(on) + " and " + off + " exclude each other");
                    return int{kUsage};
                }
            }
            const std::string& name = a.positionals()[0];
            // The outer result holds a store failure, and an empty inner value means there is no
            // task of that name.
            auto found = store.findTask(name);
            if (!found) {
                context.err << "tavelin-cli tasks edit: "
                            << TerminalText::escape(found.error().message) << "\n";
                return int{kUsage};
            }
            if (!*found) {
                context.err << "tavelin-cli tasks edit: no task named '"
                            << TerminalText::escape(name) << "'\n";
                return int{kUsage};
            }
            // The draft starts as the stored record, so fillDraft changes only the options given.
            TaskRecord draft = **found;
            if (const auto* rename = a.value("--rename")) {
                // The new name goes into the draft, while updateTask still gets the old name to
                // find the task.
                draft.task_name = *rename;
            }
            if (auto refused = fillDraft(a, draft, true, "edit", context)) {
                return *refused;
            }
            auto saved = store.updateTask(name, draft, context.clock.instant());
            if (!saved) {
                context.err << "tavelin-cli tasks edit: "
                            << TerminalText::escape(saved.error().message) << "\n";
                return int{kUsage};
            }
            context.out << "Task '" << TerminalText::escape(saved->task_name) << "' saved";
            // A paused task, or one without a next date, prints no next run.
            if (saved->task_nextdate && !saved->task_paused) {
                context.out << "; next run " << saved->task_nextdate->display();
            }
            context.out << "\n";
            // The source warning is given only when --source was changed.
            if (a.value("--source") != nullptr) {
                warnMissingSource(*saved, "edit", context);
            }
            return int{kDone};
        });
}

int TasksCommand::pause(const std::vector<std::string>& args, Context& context, bool paused) {
    const char* action = paused ? "pause" : "resume";
    return withStore(action, StoreOpener::Use::Change, args, {}, {}, 1, context,
                     [&](const Arguments& a, TaskStore& store) {
                         const std::string& name = a.positionals()[0];
                         // A store failure, or an empty inner result meaning there is no such
                         // task, each end with the usage code.
                         auto done = store.setPaused(name, paused, context.clock.instant());
                         if (!done) {
                             context.err << "tavelin-cli tasks " << action << ": "
                                         << TerminalText::escape(done.error().message) << "\n";
                             return int{kUsage};
                         }
                         if (!*done) {
                             context.err << "tavelin-cli tasks " << action << ": no task named '"
                                         << TerminalText::escape(name) << "'\n";
                             return int{kUsage};
                         }
                         context.out << "Task '" << TerminalText::escape(name) << "' ";
                         // The task is read again only to show its new next run after resume. If
                         // that read fails, the message just says "resumed".
                         auto task = store.findTask(name);
                         if (paused) {
                             context.out << "paused\n";
                         } else if (task && *task && (*task)->task_nextdate) {
                             context.out << "resumed; next run "
                                         << (*task)->task_nextdate->display() << "\n";
                         } else {
                             context.out << "resumed\n";
                         }
                         return int{kDone};
                     });
}

int TasksCommand::remove(const std::vector<std::string>& args, Context& context) {
    return withStore("remove", StoreOpener::Use::Change, args, {}, {}, 1, context,
                     [&](const Arguments& a, TaskStore& store) {
                         // Deleting works like pause: the outer result holds a store error, and an
                         // empty inner result means no task of that name.
                         auto deleted = store.deleteTask(a.positionals()[0]);
                         if (!deleted) {
                             context.err << "tavelin-cli tasks remove: " << deleted.error().message
                                         << "\n";
                             return int{kUsage};
                         }
                         if (!*deleted) {
                             context.err << "tavelin-cli tasks remove: no task named '"
                                         << TerminalText::escape(a.positionals()[0]) << "'\n";
                             return int{kUsage};
                         }
                         context.out << "Task '" << TerminalText::escape(a.positionals()[0])
                                     << "' removed\n";
                         return int{kDone};
                     });
}

int TasksCommand::history(const std::vector<std::string>& args, Context& context) {
    // kOptionalName lets history take zero or one name. The body refuses more than one itself.
    return withStore(
        "history", StoreOpener::Use::Read, args, {"--json", "--bytes", "--window"}, {"--limit"},
        kOptionalName, context, [&](const Arguments& a, TaskStore& store) {
            if (a.positionals().size() > 1) {
                context.err << "tavelin-cli tasks history: takes at most one task NAME\n";
                return int{kUsage};
            }
            // Without --limit, up to 20 runs are shown.
            int limit = 20;
            if (const auto* text = a.value("--limit")) {
                try {
                    std::size_t used = 0;
                    // Trailing text or a value below 1 is thrown so that it shares the catch's
                    // message. For example, "5x" stops parsing after one character of two and is
                    // refused.
                    limit = std::stoi(*text, &used);
                    if (used != text->size() || limit < 1) {
                        throw std::invalid_argument("limit");
                    }
                } catch (const std::exception&) {
                    context.err << "tavelin-cli tasks history: --limit needs a whole number of "
                                   "1 or more\n";
                    return int{kUsage};
                }
            }
            // --window lists the window's own runs, so naming a task with it is refused.
            if (a.has("--window") && !a.positionals().empty()) {
                context.err << "tavelin-cli tasks history: --window and a task NAME do not go "
                               "together\n";
                return int{kUsage};
            }
            const std::string name = a.positionals().empty() ? "" : a.positionals()[0];
            // With no NAME, an empty name is passed on to history. --window reads the window's
            // runs instead.
            auto runs = a.has("--window") ? store.windowHistory(limit) : store.history(name, limit);
            if (!runs) {
                context.err << "tavelin-cli tasks history: "
                            << TerminalText::escape(runs.error().message) << "\n";
                return int{kUsage};
            }
            if (a.has("--json")) {
                TaskTable::printHistoryJson(context.out, *runs);
            } else {
                TaskTable::printHistoryText(context.out, *runs, a.has("--bytes"));
            }
            return int{kDone};
        });
}

int TasksCommand::runTask(const std::vector<std::string>& args, Context& context) {
    // run opens the store with Read and builds its own engine and runner, in the way a ServeLoop
    // does for serve.
    return withStore("run", StoreOpener::Use::Read, args, {"-v", "--verbose", "--bytes"}, {}, 1,
                     context, [&](const Arguments& a, TaskStore& store) {
                         CopyEngine engine(context.volumes, context.fileOps);
                         engine.useShareMounter(context.shareMounter);
                         TaskRunner runner(store, engine, context.clock, &context.volumeIdentity);
                         // Progress goes to stderr and stops the run between files once
                         // context.stop is set.
                         ProgressLine progress(context.err, context.errIsTerminal, context.stop);
                         progress.rawBytes(a.has("--bytes"));
                         if (a.has("-v") || a.has("--verbose")) {
                             // With -v each placed file is also listed on stdout, keeping it apart
                             // from the progress line.
                             progress.listPlacedFiles(context.out);
                         }
                         auto outcome = runner.runNow(a.positionals()[0], &progress);
                         // The progress line is finished before the summary is printed, so the two
                         // do not mix.
                         progress.finish();
                         if (!outcome) {
                             context.err << "tavelin-cli tasks run: "
                                         << TerminalText::escape(outcome.error().message) << "\n";
                             return int{kUsage};
                         }
                         const auto& r = outcome->run;
                         context.out
                             << TerminalText::escape(outcome->task.task_name) << " -:- "
                             << outcome->status << " -:- "
                             << SummaryLine::text(outcome->finishedAt.local(), r, a.has("--bytes"))
                             << "\n";
                         // Each file failure goes to stderr after the summary line on stdout.
                         for (const auto& f : r.failures) {
                             context.err << TerminalText::escape(f.path) << ": "
                                         << TerminalText::escape(f.reason) << "\n";
                         }
                         // A run that failed with no file failure, for example an unconnected
                         // drive, still tells its first failure.
                         if (r.failures.empty() && !outcome->ok()) {
                             context.err << TerminalText::escape(outcome->firstFailure) << "\n";
                         }
                         // A stopped run returns kStopped before its success is looked at.
                         if (r.stopped) {
                             return int{kStopped};
                         }
                         return outcome->ok() ? int{kDone} : int{kFailures};
                     });
}

} // namespace tavelin::cli
