/*
 * Finds and opens the task file. path turns an explicit --db into an absolute path or lets
 * TaskDatabaseLocation pick the default. open chooses creation and checking from the Use, and
 * swaps a missing default file for an empty in-memory store. It also reports on stderr any
 * duplicate task names the store renamed while opening.
 */
#include "cli/StoreOpener.h"

#include "cli/Context.h"
#include "cli/Paths.h"
#include "cli/TerminalText.h"
#include "core/tasks/TaskDatabaseLocation.h"

#include <ostream>

namespace tavelin::cli {

std::string StoreOpener::path(const std::string* explicitPath, const Context& context) {
    // A null explicitPath resolves from the environment and program folder alone. A given one is
    // made absolute first, so a relative --db is taken from the current folder.
    return TaskDatabaseLocation::resolve(explicitPath != nullptr ? Paths::absolute(*explicitPath)
                                                                 : std::string(),
                                         context.environment, context.programFolder);
}

bool StoreOpener::named(const std::string* explicitPath, const Context& context) {
    // The raw --db text is passed here, not the absolute form, because only whether a path was
    // named matters.
    return TaskDatabaseLocation::named(explicitPath != nullptr ? *explicitPath : std::string(),
                                       context.environment);
}

Result<TaskStore> StoreOpener::open(const std::string* explicitPath, const Context& context,
                                    Use use) {
    const std::string file = path(explicitPath, context);
    SqliteDatabase::Options options;
    // Only Create makes anything on disk. The full page check is skipped for Read alone, so Change
    // and Create both check every page before writing.
    options.create = use == Use::Create;
    options.fullCheck = use != Use::Read;
    if (options.create) {
        // The folder is prepared before TaskStore::open, so that a file created by the open has a
        // place to go. A failure here is returned as is.
        if (auto ok = TaskDatabaseLocation::prepareFolder(file); !ok) {
            return std::unexpected(ok.error());
        }
    }
    auto store = TaskStore::open(file, options);
    // Only a NotFound error for a path the user did not name becomes an empty store. A missing
    // --db or TAVELIN_DB file, or any other error, is returned unchanged.
    if (!store && store.error().kind == Error::Kind::NotFound && !named(explicitPath, context)) {
        // A fresh machine: no task saved yet, and reading creates nothing.
        return TaskStore::open(SqliteDatabase::kInMemory);
    }
    if (store) {
        // Each rename the store made while opening is told on every open. The store is still
        // returned, so the command goes on.
        for (const auto& r : store->renamedOnOpen()) {
            context.err << "tavelin-cli: two tasks had the name '" << TerminalText::escape(r.from)
                        << "': the second is now named '" << TerminalText::escape(r.to) << "'\n";
        }
    }
    return store;
}

} // namespace tavelin::cli
