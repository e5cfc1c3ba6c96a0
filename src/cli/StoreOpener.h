#pragma once

#include "core/tasks/TaskStore.h"

namespace tavelin::cli {

struct Context;

// Opens tasks.db where --db, TAVELIN_DB or the usual places say.
class StoreOpener {
  public:
    enum class Use {
        Read,   // never creates; the cheap check
        Change, // never creates; every page checked before anything is written
        Create, // makes the folder and the file when missing (tasks add)
    };

    // For Read and Change, a file the user named that does not exist is "no task file at ...";
    // a default file that does not exist yet is an empty store that touches no file.
    static Result<TaskStore> open(const std::string* explicitPath, const Context& context, Use use);
    // The file these would open.
    static std::string path(const std::string* explicitPath, const Context& context);
    // True when `path` is the user's own choice (--db or TAVELIN_DB).
    static bool named(const std::string* explicitPath, const Context& context);
};

} // namespace tavelin::cli
