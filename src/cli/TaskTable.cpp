#include "cli/TaskTable.h"

#include "cli/ByteSize.h"
#include "cli/Json.h"
#include "cli/JsonKeys.h"
#include "cli/JsonObject.h"
#include "cli/TerminalText.h"
#include "core/tasks/UpdateRates.h"

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>

namespace tavelin::cli {

namespace {

constexpr std::size_t kNameColumns = 40;

std::string dateText(const std::optional<Instant>& t) {
    return t ? t->display() : std::string();
}

// ISO 8601 local time with its offset, or null: for keys still written by hand.
[[maybe_unused]] std::string jsonTime(const std::optional<Instant>& t) {
    return t ? Json::quote(t->iso8601()) : std::string("null");
}

// The task a run belongs to, as a person reads it.
std::string runOwner(const TaskRunEntry& r) {
    return r.window ? std::string(TaskRunEntry::kWindowName)
                    : TerminalText::shorten(TerminalText::escape(r.task_name), kNameColumns);
}

// A rate by its name ("15 Min"), any other interval as what it is.
std::string intervalText(const std::string& interval) {
    const std::string rate = UpdateRates::rateNamed(interval);
    return rate.empty() ? "every " + interval : rate;
}

std::size_t width(const std::string& s) {
    return TerminalText::width(s);
}

} // namespace

namespace {

template <std::size_t N>
void printAligned(std::ostream& out, const std::vector<std::array<std::string, N>>& rows,
                  const std::function<void(std::size_t)>& after = {}) {
    std::array<std::size_t, N> widths{};
    for (const auto& r : rows) {
        for (std::size_t i = 0; i < N; ++i) {
            widths[i] = std::max(widths[i], width(r[i]));
        }
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        std::string line;
        for (std::size_t i = 0; i < N; ++i) {
            line += rows[row][i];
            if (i + 1 < N) {
                line += std::string(widths[i] - width(rows[row][i]) + 2, ' ');
            }
        }
        out << line << "\n";
        if (after) {
            after(row);
        }
    }
}

} // namespace

void TaskTable::printText(std::ostream& out, const std::vector<TaskRecord>& tasks) {
    using Row = std::array<std::string, 7>;
    std::vector<Row> rows{
        {"NAME", "SOURCE", "DESTINATION", "EVERY", "LAST TIME", "NEXT TIME", "STATUS"}};
    for (const auto& t : tasks) {
        // Names are the user's own text: shown escaped, a very long one shortened.
        rows.push_back(
            {TerminalText::shorten(TerminalText::escape(t.task_name), kNameColumns),
             TerminalText::escape(t.task_source), TerminalText::escape(t.task_destination),
             intervalText(t.task_interval),
             t.task_success == TaskStatus::NotRun ? "-" : dateText(t.task_lastdate),
             dateText(t.task_nextdate),
             t.task_paused ? std::string("Paused") : std::string(statusText(t.task_success))});
    }
    // What a task leaves out can be long: on a line of its own, below the task.
    printAligned<7>(out, rows, [&](std::size_t row) {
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
        rows.push_back({r.started.display(), r.ended ? r.ended->display() : std::string("-"),
                        runOwner(r), r.trigger, std::string(statusText(r.status)),
                        std::to_string(r.scanned), std::to_string(r.copied),
                        std::to_string(r.failed), ByteSize::text(r.bytes, rawBytes)});
    }
    printAligned<9>(out, rows, [&](std::size_t row) {
        if (row == 0) {
            return;
        }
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
    using K = JsonKeys;
    out << "[";
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const auto& t = tasks[i];
        out << (i ? "," : "");
        JsonObject(out)
            .text(K::kTaskName, t.task_name)
            .text(K::kTaskSource, t.task_source)
            .text(K::kTaskDestination, t.task_destination)
            .boolean(K::kTaskSubfolders, t.task_subfolders)
            .text(K::kTaskInterval, t.task_interval)
            .time(K::kTaskLastDate, t.task_lastdate)
            .time(K::kTaskNextDate, t.task_nextdate)
            .text(K::kTaskSuccess, statusText(t.task_success))
            .text(K::kTaskFileTypes, t.task_filetypes)
            .boolean(K::kTaskUncPath, t.task_uncpath)
            .boolean(K::kTaskCatchUp, t.task_catchup)
            .boolean(K::kTaskOnChange, t.task_onchange)
            .number(K::kTaskSettle, t.task_settle)
            .boolean(K::kTaskKeepVersions, t.task_keepversions)
            .number(K::kTaskVersionsDays, t.task_versionsdays)
            .boolean(K::kPaused, t.task_paused)
            .boolean(K::kTaskOnDrive, t.task_ondrive)
            .number(K::kTaskLimitRate, t.task_limit_rate)
            .text(K::kTaskExclude, t.task_exclude);
    }
    out << "]\n";
}

} // namespace tavelin::cli
