#pragma once

#include "core/copy/Selection.h"
#include "core/tasks/TaskRecord.h"
#include "core/tasks/TaskRunEntry.h"
#include "core/tasks/TaskStore.h"
#include "core/util/Error.h"

#include <optional>
#include <string>

namespace tavelin::cli {

struct Context;

// A task named by --task for versions, restore and verify: its stored selection and the folder
// its files are copied into. Restores and verifications of it go into its history only.
struct TaskTarget {
    TaskRecord task;
    Selection selection;
    std::string base;

    static Result<TaskTarget> find(TaskStore& store, const std::string& name,
                                   const Context& context);
    // A RELATIVE-PATH typed below the task's destination, normalized ("" for all of it);
    // refused when it leaves the destination.
    static Result<std::string> relativePath(const std::string& typed);
    // Adds the history row; a failure to write it is told on stderr (the work is done).
    static void record(TaskStore& store, const TaskRunEntry& entry, Context& context,
                       const std::string& command);
};

} // namespace tavelin::cli
