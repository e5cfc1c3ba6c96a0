/*
 * Converts each TaskStatus to its shown text and back through the one table kTexts, so the text a
 * status is written as is the text that parses back to it.
 */
#include "core/tasks/TaskStatus.h"

#include <array>
#include <ostream>
#include <utility>

namespace tavelin {

namespace {

constexpr std::array<std::pair<TaskStatus, std::string_view>, 6> kTexts{{
    {TaskStatus::NotRun, "-"},
    {TaskStatus::Ok, "OK"},
    {TaskStatus::Failed, "Failed"},
    {TaskStatus::Stopped, "Stopped"},
    {TaskStatus::Running, "Running"},
    {TaskStatus::Interrupted, "Interrupted"},
}};

} // namespace

std::string_view statusText(TaskStatus status) {
    for (const auto& [s, text] : kTexts) {
        if (s == status) {
            return text;
        }
    }
    // A status missing from the table prints as "-", which parseTaskStatus reads back as NotRun.
    return "-";
}

std::ostream& operator<<(std::ostream& out, TaskStatus status) {
    return out << statusText(status);
}

std::optional<TaskStatus> parseTaskStatus(std::string_view text) {
    for (const auto& [s, t] : kTexts) {
        if (t == text) {
            return s;
        }
    }
    return std::nullopt;
}

} // namespace tavelin
