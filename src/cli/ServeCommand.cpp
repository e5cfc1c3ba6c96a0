/*
 * Implements the serve command. It parses the command's two options and opens the task file for
 * changing. It then reschedules the stored tasks and names each one whose last run was
 * interrupted, and hands the store to a ServeLoop that runs until a stop is asked for. Every
 * failure before the loop starts is printed on stderr and ends with the usage exit code. The
 * loop's own result chooses between the failures and done codes.
 */
#include "cli/ServeCommand.h"

#include "cli/Arguments.h"
#include "cli/Context.h"
#include "cli/ExitCode.h"
#include "cli/ServeLoop.h"
#include "cli/StoreOpener.h"
#include "cli/TerminalText.h"
#include "cli/UsageHint.h"
#include "core/util/Clock.h"

#include <ostream>

namespace tavelin::cli {

std::string ServeCommand::summary() const {
    return "run the scheduled tasks when they are due, until stopped";
}

std::string ServeCommand::usage() const {
    return "usage: tavelin-cli serve [--bytes] [--db PATH]\n"
           "Runs each task when its next run time comes, printing one line per run. A task\n"
           "that catches up and missed its run while nothing ran it runs soon after the\n"
           "start; any other task is rescheduled one interval from now. A task that failed\n"
           "because its drive was not connected runs again as soon as that drive is mounted.\n"
           "Ctrl-C, SIGTERM or SIGHUP ends it; a run under way stops between files and\n"
           "leaves no partial file. A task file that is replaced meanwhile is opened again;\n"
           "one that is deleted is not made again, and its tasks run once one is saved.\n"
           "A task file another user can change (or any folder above it) is refused.\n"
           "--bytes gives sizes as exact numbers of bytes, not in KiB, MiB, GiB.\n";
}

int ServeCommand::run(const std::vector<std::string>& args, Context& context) {
    auto parsed = Arguments::parse(args, {"--bytes"}, {"--db"});
    // A parse error gives its own message. Parsing that succeeds but leaves any positional word is
    // refused with "takes no arguments", since serve works only from options.
    if (!parsed || !parsed->positionals().empty()) {
        UsageHint::print(context.err, "serve",
                         parsed ? "takes no arguments" : parsed.error().message);
        return kUsage;
    }
    auto store = StoreOpener::open(parsed->value("--db"), context, StoreOpener::Use::Change);
    if (!store) {
        context.err << "tavelin-cli serve: " << store.error().message << "\n";
        return kUsage;
    }
    // This runs once, before the loop starts. The names it returns are the tasks whose last run
    // was found interrupted, and each is told on stderr below. A store error here ends the command
    // before anything is run.
    auto interrupted = store->rescheduleTasks(context.clock);
    if (!interrupted) {
        context.err << "tavelin-cli serve: " << interrupted.error().message << "\n";
        return kUsage;
    }
    for (const auto& name : *interrupted) {
        context.err << "tavelin-cli serve: the last run of task '" << TerminalText::escape(name)
                    << "' was interrupted (its program ended before it did); it runs again now\n";
    }
    const std::string path = StoreOpener::path(parsed->value("--db"), context);
    // The in-memory path means StoreOpener found no default task file and gave an empty store
    // instead. The loop reopens a real file once one appears at the same resolved path.
    if (store->path() == SqliteDatabase::kInMemory) {
        context.err << "tavelin-cli serve: no task file at '" << TerminalText::escape(path)
                    << "' yet; its tasks run once one is saved\n";
    } else {
        context.err << "tavelin-cli serve: running the tasks of " << TerminalText::escape(path)
                    << "\n";
    }

    // The store is passed by reference, so the loop's reopening replaces this very store. The --db
    // pointer is kept so the loop resolves the same path again when the file is replaced.
    ServeLoop loop(*store, parsed->value("--db"), context);
    loop.rawBytes(parsed->has("--bytes"));
    const bool anyFailed = loop.run();
    // std::endl flushes stderr, so the stop line is out before the exit code is returned.
    context.err << "tavelin-cli serve: stopped" << std::endl;
    return anyFailed ? kFailures : kDone;
}

} // namespace tavelin::cli
