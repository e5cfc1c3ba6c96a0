#pragma once

#include "core/tasks/TaskRecord.h"
#include "core/tasks/TaskRunEntry.h"

#include <iosfwd>
#include <vector>

namespace tavelin::cli {

// `tasks list` output: a readable table, or one JSON array keyed by the column names.
class TaskTable {
  public:
    static void printText(std::ostream& out, const std::vector<TaskRecord>& tasks);
    static void printJson(std::ostream& out, const std::vector<TaskRecord>& tasks);
    // Runs as an aligned table, each failed run followed by its kept failures.
    // Sizes in binary units; `rawBytes` gives exact numbers of bytes.
    static void printHistoryText(std::ostream& out, const std::vector<TaskRunEntry>& runs,
                                 bool rawBytes = false);
    static void printHistoryJson(std::ostream& out, const std::vector<TaskRunEntry>& runs);
};

} // namespace tavelin::cli
