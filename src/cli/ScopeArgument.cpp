/*
 * Turns restore-style arguments into a DestinationScope. With no --task, the single PATH is
 * located inside a destination. Otherwise the task file is opened in the given mode, the task's
 * destination becomes the base, and an optional RELATIVE-PATH narrows it. Problem's first field
 * separates usage errors from bad input. The opened store stays in the result, so the caller can
 * record history later.
 */
#include "cli/ScopeArgument.h"

#include "cli/Paths.h"
#include "cli/TaskTarget.h"

namespace tavelin::cli {

std::expected<ScopeArgument, ScopeArgument::Problem>
ScopeArgument::from(const Arguments& args, const Context& context, StoreOpener::Use use) {
    const auto usage = [](std::string message) {
        return std::unexpected(Problem{true, std::move(message)});
    };
    const auto input = [](std::string message) {
        return std::unexpected(Problem{false, std::move(message)});
    };
    ScopeArgument result;
    result.taskName = args.value("--task");
    // Without --task, exactly one PATH is needed; store stays empty, which the caller takes as "no
    // history row".
    if (result.taskName == nullptr) {
        if (args.positionals().size() != 1) {
            return usage("needs one PATH (or --task NAME)");
        }
        result.scope = DestinationScope::locate(Paths::absolute(args.positionals()[0]));
        return result;
    }
    if (args.positionals().size() > 1) {
        return usage("takes at most one RELATIVE-PATH");
    }
    auto store = StoreOpener::open(args.value("--db"), context, use);
    if (!store) {
        return input(store.error().message);
    }
    // Moved into the result before TaskTarget::find uses it, so the store outlives this call.
    result.store.emplace(std::move(*store));
    auto target = TaskTarget::find(*result.store, *result.taskName, context);
    if (!target) {
        return input(target.error().message);
    }
    result.scope.base = target->base;
    if (!args.positionals().empty()) {
        auto relative = TaskTarget::relativePath(args.positionals()[0]);
        if (!relative) {
            return input(relative.error().message);
        }
        result.scope.relative = std::move(*relative);
    }
    return result;
}

} // namespace tavelin::cli
