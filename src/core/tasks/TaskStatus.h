#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin {

// How a task's last run ended. The stored and shown texts are "-", "OK", "Failed", "Stopped"
// (only in the history: a stopped task run counts as failed), "Running" (a run not ended yet)
// and "Interrupted" (a run whose process ended without finishing it, killed or crashed).
enum class TaskStatus { NotRun, Ok, Failed, Stopped, Running, Interrupted };

std::string_view statusText(TaskStatus status);
std::ostream& operator<<(std::ostream& out, TaskStatus status);

// The status a stored text names; nullopt for any other text.
std::optional<TaskStatus> parseTaskStatus(std::string_view text);

} // namespace tavelin
