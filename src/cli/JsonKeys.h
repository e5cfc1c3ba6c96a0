#pragma once

#include <string_view>

namespace tavelin::cli {

// Every key the --json outputs write, spelt once. The task keys are the task file's columns.
struct JsonKeys {
    // A run or a count.
    static constexpr std::string_view kScanned = "scanned";
    static constexpr std::string_view kCopied = "copied";
    static constexpr std::string_view kFailed = "failed";
    static constexpr std::string_view kBytes = "bytes";
    static constexpr std::string_view kFiles = "files";
    static constexpr std::string_view kFolders = "folders";
    static constexpr std::string_view kStopped = "stopped";
    static constexpr std::string_view kErrors = "errors";
    static constexpr std::string_view kWouldCopy = "would_copy";
    static constexpr std::string_view kWouldCopyBytes = "would_copy_bytes";
    static constexpr std::string_view kExcludedFiles = "excluded_files";
    static constexpr std::string_view kExcludedFolders = "excluded_folders";
    static constexpr std::string_view kSource = "source";
    static constexpr std::string_view kDestination = "destination";
    // A failure, and a command that could not run.
    static constexpr std::string_view kPath = "path";
    static constexpr std::string_view kError = "error";
    // A history row.
    static constexpr std::string_view kWindow = "window";
    static constexpr std::string_view kTrigger = "trigger";
    static constexpr std::string_view kStarted = "started";
    static constexpr std::string_view kEnded = "ended";
    static constexpr std::string_view kStatus = "status";
    // A task's name (its other keys are TaskColumns').
    static constexpr std::string_view kTaskName = "task_name";
};

} // namespace tavelin::cli
