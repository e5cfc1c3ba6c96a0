#pragma once

#include "core/tasks/TaskRecord.h"
#include "core/tasks/TaskStatus.h"
#include "core/util/Instant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavelin {

// One column of the table `tasks`, described once: the statements, the reading of a row, the
// JSON of `tasks list --json` and its text table are all made from these.
struct TaskColumn {
    // The field of TaskRecord the column holds; its type says how it is stored and shown.
    using Field = std::variant<std::string TaskRecord::*, bool TaskRecord::*, int TaskRecord::*,
                               std::int64_t TaskRecord::*, std::optional<Instant> TaskRecord::*,
                               TaskStatus TaskRecord::*>;
    // How the text table shows it (the listing's own rules for the columns that have them).
    enum class Shown { Not, Name, Text, Interval, LastRun, NextRun, Status, YesNo, Rate };

    std::string_view name;       // in SQL
    std::string_view definition; // type, constraint and default, as CREATE and ADD COLUMN take it
    Field field;
    // The file version whose upgrade adds it; columns of version 2 and before came with the
    // steps that built the table.
    int since = 0;
    std::string_view jsonKey; // empty: not in the JSON
    std::string_view heading; // empty: not in the text table
    Shown shown = Shown::Not;
};

} // namespace tavelin
