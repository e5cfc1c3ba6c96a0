#pragma once

#include "cli/Arguments.h"
#include "cli/StoreOpener.h"
#include "core/restore/DestinationScope.h"
#include "core/tasks/TaskStore.h"

#include <expected>
#include <optional>
#include <string>

namespace tavelin::cli {

struct Context;

// What versions and restore work on: PATH (a file or folder inside a destination) or
// --task NAME [RELATIVE-PATH] (below the task's destination, its task file kept open).
struct ScopeArgument {
    DestinationScope scope;
    std::optional<TaskStore> store; // with --task
    const std::string* taskName = nullptr;

    struct Problem {
        bool usage = false; // the arguments are wrong (a usage hint), else the input is
        std::string message;
    };

    // `use` says how the task file is opened (a dry run only reads it).
    static std::expected<ScopeArgument, Problem> from(const Arguments& args, const Context& context,
                                                      StoreOpener::Use use);
};

} // namespace tavelin::cli
