/*
 * Resolves a task named by --task into its record, its selection and its destination base folder.
 * It also checks that a typed relative path stays below that base, and it writes history-only
 * entries. find reads the store first and then asks Verifier for the base, and returns any error
 * from either unchanged.
 */
#include "cli/TaskTarget.h"

#include "cli/Context.h"
#include "cli/TerminalText.h"
#include "core/copy/FileOps.h"
#include "core/restore/Verifier.h"
#include "core/tasks/TaskRunner.h"
#include "core/util/FolderPath.h"

#include <ostream>

namespace tavelin::cli {

Result<TaskTarget> TaskTarget::find(TaskStore& store, const std::string& name,
                                    const Context& context) {
    auto task = store.findTask(name);
    if (!task) {
        // A store failure is passed on unchanged. A task that is simply missing becomes a NotFound
        // error below.
        return std::unexpected(task.error());
    }
    if (!*task) {
        return fail("no task named '" + TerminalText::escape(name) + "'", Error::Kind::NotFound);
    }
    TaskTarget target;
    target.task = **task;
    const TaskRecord& t = target.task;
    // The selection comes from TaskRunner::selectionOf, the same function TaskRunner offers for
    // the task's runs, and the destination base is derived from it.
    target.selection = TaskRunner::selectionOf(t);
    auto base = Verifier(context.volumes, context.fileOps).destinationBase(target.selection);
    if (!base) {
        return std::unexpected(base.error());
    }
    target.base = std::move(*base);
    return target;
}

Result<std::string> TaskTarget::relativePath(const std::string& typed) {
    std::string relative = FolderPath::normalized(typed);
    // "." stands for the whole destination and is returned as an empty relative path.
    if (relative == ".") {
        return std::string();
    }
    if (relative.starts_with("./")) {
        relative.erase(0, 2);
    }
    // Absolute paths and any ".." component are refused. For example, "./a/b" becomes "a/b" and is
    // kept, while "../x" and "a/../../b" are refused.
    if (relative.starts_with('/') || relative == ".." || relative.starts_with("../") ||
        relative.find("/../") != std::string::npos || relative.ends_with("/..")) {
        return fail("'" + TerminalText::escape(typed) +
                    "' is not a path below the task's destination");
    }
    return relative;
}

void TaskTarget::record(TaskStore& store, const TaskRunEntry& entry, Context& context,
                        const std::string& command) {
    // A failed history write is only told on stderr. The caller's restore or verification has
    // already happened and is not undone.
    auto ok = store.recordHistoryOnly(entry);
    if (!ok) {
        context.err << "tavelin-cli " << command << ": " << TerminalText::escape(ok.error().message)
                    << "\n";
    }
}

} // namespace tavelin::cli
