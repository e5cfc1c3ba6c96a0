/*
 * Builds the SQL text for the tasks table from the one column list TaskColumns::kAll, and moves a
 * TaskRecord into and out of a statement along that same list. list(), parameters(),
 * assignments(), bindFrom() and read() all walk kAll in its order. A statement built from list()
 * or parameters() therefore lines up, position by position, with the values bound or read. A
 * change to kAll changes all of them together.
 */
#include "core/tasks/TaskColumns.h"

#include "core/tasks/SqliteStatement.h"

#include <type_traits>

namespace tavelin {

namespace {

constexpr const auto& kColumns = TaskColumns::kAll;

// Calls `each` with a column and its 1-based position and joins the pieces with ", "; with three
// columns, parameters() would give "?1, ?2, ?3".
template <class Each> std::string joined(Each each) {
    std::string out;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        out += (i == 0 ? "" : ", ") + each(kColumns[i], static_cast<int>(i) + 1);
    }
    return out;
}

} // namespace

std::string TaskColumns::list() {
    return joined([](const TaskColumn& c, int) { return std::string(c.name); });
}

std::string TaskColumns::parameters() {
    return joined([](const TaskColumn&, int i) { return "?" + std::to_string(i); });
}

std::string TaskColumns::assignments() {
    return joined([](const TaskColumn& c, int i) {
        return std::string(c.name) + " = ?" + std::to_string(i);
    });
}

std::string TaskColumns::createTable() {
    return "CREATE TABLE tasks (" + joined([](const TaskColumn& c, int) {
               return std::string(c.name) + " " + std::string(c.definition);
           }) +
           ")";
}

// The upgrade steps in TaskFileSchema ask only for versions 1 and up, so columns with since 0 come
// only from the table-building steps. With kAll as it stands, version 6 yields three statements
// (task_ondrive, task_driveabsent, task_limit_rate) and version 3 yields one.
std::vector<std::string> TaskColumns::addedIn(int version) {
    std::vector<std::string> statements;
    for (const auto& c : kColumns) {
        if (c.since == version) {
            statements.push_back("ALTER TABLE tasks ADD COLUMN " + std::string(c.name) + " " +
                                 std::string(c.definition));
        }
    }
    return statements;
}

// Bools, ints and 64-bit integers all bind as 64-bit integers, an absent instant binds as NULL,
// and a status binds as its text. With first = 1, the 22 columns of kAll take ?1 to ?22 and 23 is
// returned for the statement's next value.
int TaskColumns::Values::bindFrom(SqliteStatement& s, int first) const {
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        const int index = first + static_cast<int>(i);
        std::visit(
            [&](auto field) {
                using V = std::remove_cvref_t<decltype(row.*field)>;
                const auto& value = row.*field;
                if constexpr (std::is_same_v<V, std::string>) {
                    s.bind(index, value);
                } else if constexpr (std::is_same_v<V, std::optional<Instant>>) {
                    value ? s.bind(index, value->seconds) : s.bindNull(index);
                } else if constexpr (std::is_same_v<V, TaskStatus>) {
                    s.bind(index, statusText(value));
                } else {
                    s.bind(index, static_cast<std::int64_t>(value));
                }
            },
            kColumns[i].field);
    }
    return first + static_cast<int>(kColumns.size());
}

TaskRecord TaskColumns::read(const SqliteStatement& s) {
    TaskRecord r;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        // Result columns count from 0 while parameters count from 1, so this index is the position
        // in kAll itself.
        const int column = static_cast<int>(i);
        std::visit(
            [&](auto field) {
                using V = std::remove_cvref_t<decltype(r.*field)>;
                auto& value = r.*field;
                if constexpr (std::is_same_v<V, std::string>) {
                    if (!s.isNull(column)) { // NULL (a hand-edited file): the record's default
                        value = s.text(column);
                    }
                } else if constexpr (std::is_same_v<V, std::optional<Instant>>) {
                    // A NULL stays an empty optional rather than a time of 0 seconds.
                    value = s.isNull(column) ? std::nullopt
                                             : std::optional<Instant>(Instant{s.integer(column)});
                } else if constexpr (std::is_same_v<V, TaskStatus>) {
                    // A text this program never writes reads as not run: the file opens.
                    value = parseTaskStatus(s.text(column)).value_or(TaskStatus::NotRun);
                } else if constexpr (std::is_same_v<V, bool>) {
                    // Any nonzero integer reads as true, not only 1.
                    value = s.integer(column) != 0;
                } else {
                    value = static_cast<V>(s.integer(column));
                }
            },
            kColumns[i].field);
    }
    return r;
}

} // namespace tavelin
