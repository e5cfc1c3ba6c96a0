/*
 * Formats tasks and their run history for the command line, as aligned text tables or as JSON
 * arrays. Task columns come from TaskColumns::kAll. Entries with a heading become text columns,
 * entries with a JSON key become JSON fields, and cell picks each text value by the column's Shown
 * kind. printAligned pads every column to its widest cell. It calls an optional hook after each
 * printed line, so that extra lines such as exclusions or failures land under their row. Row 0 is
 * always the heading, so table row r belongs to item r-1.
 */
#include "cli/TaskTable.h"

#include "cli/ByteSize.h"
#include "cli/Json.h"
#include "cli/JsonKeys.h"
#include "cli/JsonObject.h"
#include "cli/TerminalText.h"
#include "core/tasks/TaskColumns.h"
#include "core/tasks/UpdateRates.h"

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <type_traits>
#include <variant>

namespace tavelin::cli {

namespace {

// Task names are cut to this many terminal columns in text tables, and run owners are cut the same
// way.
constexpr std::size_t kNameColumns = 40;

std::string dateText(const std::optional<Instant>& t) {
    // A missing instant prints as an empty cell.
    return t ? t->display() : std::string();
}

// ISO 8601 local time with its offset, or null: for keys still written by hand.
[[maybe_unused]] std::string jsonTime(const std::optional<Instant>& t) {
    return t ? Json::quote(t->iso8601()) : std::string("null");
}

// The task a run belongs to, as a person reads it.
std::string runOwner(const TaskRunEntry& r) {
    // Runs of the window's own selection carry no task of their own. They show the fixed window
    // name, while task runs show their escaped and shortened name.
    return r.window ? std::string(TaskRunEntry::kWindowName)
                    : TerminalText::shorten(TerminalText::escape(r.task_name), kNameColumns);
}

// A rate by its name ("15 Min"), any other interval as what it is.
std::string intervalText(const std::string& interval) {
    // An empty rate means the interval is not one of the named rates. For example, "07:30" prints
    // as "every 07:30".
    const std::string rate = UpdateRates::rateNamed(interval);
    return rate.empty() ? "every " + interval : rate;
}

std::size_t width(const std::string& s) {
    // Widths are measured as the terminal shows them, not in bytes, so escaped or wide characters
    // still line up.
    return TerminalText::width(s);
}

// One task's entry in a column of the text table. Names and paths are the user's own text:
// shown escaped, a very long name shortened.
std::string cell(const TaskColumn& c, const TaskRecord& t) {
    using Shown = TaskColumn::Shown;
    // Each Shown kind reads c.field as the member pointer type it expects. std::get throws
    // std::bad_variant_access if a column's field has another type.
    switch (c.shown) {
    case Shown::Name:
        return TerminalText::shorten(
            TerminalText::escape(t.*std::get<std::string TaskRecord::*>(c.field)), kNameColumns);
    case Shown::Text:
        return TerminalText::escape(t.*std::get<std::string TaskRecord::*>(c.field));
    case Shown::Interval:
        return intervalText(t.task_interval);
    case Shown::LastRun:
        // A task that never ran shows "-", whatever its stored last date holds.
        return t.task_success == TaskStatus::NotRun ? "-" : dateText(t.task_lastdate);
    case Shown::NextRun:
        return dateText(t.task_nextdate);
    case Shown::Status:
        // A paused task shows "Paused" in place of its stored status.
        return t.task_paused ? std::string("Paused") : std::string(statusText(t.task_success));
    case Shown::YesNo:
        return t.*std::get<bool TaskRecord::*>(c.field) ? "yes" : "no";
    case Shown::Rate: {
        const std::int64_t rate = t.*std::get<std::int64_t TaskRecord::*>(c.field);
        // A rate of 0 or less shows "-". Any other rate is a size per second.
        return rate > 0 ? ByteSize::text(rate) + "/s" : std::string("-");
    }
    case Shown::Not:
        // Columns not meant to be shown yield an empty cell.
        break;
    }
    return {};
}

} // namespace

namespace {

template <class Row>
void printAligned(std::ostream& out, const std::vector<Row>& rows,
                  const std::function<void(std::size_t)>& after = {}) {
    // The column count is taken from the first row. Every row must be as long, which holds here
    // because each row is built from the same column list. With no rows, nothing is printed and
    // the hook is never called.
    const std::size_t n = rows.empty() ? 0 : rows.front().size();
    std::vector<std::size_t> widths(n);
    for (const auto& r : rows) {
        for (std::size_t i = 0; i < n; ++i) {
            widths[i] = std::max(widths[i], width(r[i]));
        }
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        std::string line;
        for (std::size_t i = 0; i < n; ++i) {
            line += rows[row][i];
            if (i + 1 < n) {
                // The padding brings each cell to its column's width plus two spaces. For example,
                // a width of 7 and the cell "abc" (3) give 7-3+2 = 6 spaces. The last column gets
                // no padding, so lines carry no trailing spaces.
                line += std::string(widths[i] - width(rows[row][i]) + 2, ' ');
            }
        }
        out << line << "\n";
        // The hook also runs for the heading row, with row 0, so each caller skips that row
        // itself.
        if (after) {
            after(row);
        }
    }
}

} // namespace

void TaskTable::printText(std::ostream& out, const std::vector<TaskRecord>& tasks) {
    std::vector<const TaskColumn*> columns;
    for (const auto& c : TaskColumns::kAll) {
        // Columns with no heading are left out of the text table, though they may still appear in
        // JSON.
        if (!c.heading.empty()) {
            columns.push_back(&c);
        }
    }
    // The first row holds the headings, so task i sits at row i+1.
    std::vector<std::vector<std::string>> rows(1);
    for (const auto* c : columns) {
        rows[0].emplace_back(c->heading);
    }
    for (const auto& t : tasks) {
        auto& row = rows.emplace_back();
        for (const auto* c : columns) {
            row.push_back(cell(*c, t));
        }
    }
    // What a task leaves out can be long: on a line of its own, below the task.
    printAligned(out, rows, [&](std::size_t row) {
        // row-1 maps the table row back to its task. A task with no exclusions gets no extra line.
        if (row > 0 && !tasks[row - 1].task_exclude.empty()) {
            out << "    leaves out: " << TerminalText::escape(tasks[row - 1].task_exclude) << "\n";
        }
    });
}

void TaskTable::printHistoryText(std::ostream& out, const std::vector<TaskRunEntry>& runs,
                                 bool rawBytes) {
    using Row = std::array<std::string, 9>;
    std::vector<Row> rows{
        {"STARTED", "ENDED", "TASK", "TRIGGER", "STATUS", "SCANNED", "COPIED", "FAILED", "SIZE"}};
    for (const auto& r : runs) {
        // A run still going has no end time and shows "-" as its end.
        rows.push_back({r.started.display(), r.ended ? r.ended->display() : std::string("-"),
                        runOwner(r), r.trigger, std::string(statusText(r.status)),
                        std::to_string(r.scanned), std::to_string(r.copied),
                        std::to_string(r.failed), ByteSize::text(r.bytes, rawBytes)});
    }
    printAligned(out, rows, [&](std::size_t row) {
        if (row == 0) {
            return;
        }
        // Only failures kept with the run are listed, each indented on its own line.
        for (const auto& e : runs[row - 1].errors) {
            out << "    " << TerminalText::escape(e.path) << ": " << TerminalText::escape(e.reason)
                << "\n";
        }
    });
}

void TaskTable::printHistoryJson(std::ostream& out, const std::vector<TaskRunEntry>& runs) {
    using K = JsonKeys;
    out << "[";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& r = runs[i];
        // A comma goes before every object but the first, so the array stays valid JSON even when
        // empty.
        out << (i ? "," : "");
        JsonObject(out)
            .text(K::kTaskName, r.task_name)
            .boolean(K::kWindow, r.window)
            .text(K::kTrigger, r.trigger)
            .time(K::kStarted, r.started)
            .time(K::kEnded, r.ended)
            .text(K::kStatus, statusText(r.status))
            .number(K::kScanned, r.scanned)
            .number(K::kCopied, r.copied)
            .number(K::kFailed, r.failed)
            .number(K::kBytes, r.bytes)
            .failures(K::kErrors, r.errors);
    }
    out << "]\n";
}

void TaskTable::printJson(std::ostream& out, const std::vector<TaskRecord>& tasks) {
    out << "[";
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const auto& t = tasks[i];
        out << (i ? "," : "");
        // One JsonObject is made per task, and every column with a JSON key adds a field to it.
        JsonObject object(out);
        for (const auto& c : TaskColumns::kAll) {
            // Columns with no JSON key are left out here, though they may still have a text
            // heading.
            if (c.jsonKey.empty()) {
                continue;
            }
            // The member pointer's target type picks the writer. Strings go as text, bools as
            // booleans, and optional instants as times. A status is written as its text, and every
            // other type as a number.
            std::visit(
                [&](auto field) {
                    using V = std::remove_cvref_t<decltype(t.*field)>;
                    if constexpr (std::is_same_v<V, std::string>) {
                        object.text(c.jsonKey, t.*field);
                    } else if constexpr (std::is_same_v<V, bool>) {
                        object.boolean(c.jsonKey, t.*field);
                    } else if constexpr (std::is_same_v<V, std::optional<Instant>>) {
                        object.time(c.jsonKey, t.*field);
                    } else if constexpr (std::is_same_v<V, TaskStatus>) {
                        object.text(c.jsonKey, statusText(t.*field));
                    } else {
                        object.number(c.jsonKey, t.*field);
                    }
                },
                c.field);
        }
    }
    out << "]\n";
}

} // namespace tavelin::cli
