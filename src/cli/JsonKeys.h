/*
 * Holds every key the --json outputs write, as string_view constants grouped by the kind of
 * report: run and count totals, stored copies, restores, verifications, failures, history rows and
 * a task's name. Commands pass these keys to JsonObject, so each field name is spelled in one
 * place. Renaming a constant changes the output of every command that uses it, and scripts that
 * read that field with it.
 */
#pragma once

#include <string_view>

namespace tavelin::cli {

// Every key the --json outputs write, spelt once. The task keys are the task file's columns.
struct JsonKeys {
    // A run or a count.
    static constexpr std::string_view kScanned = "scanned";
    static constexpr std::string_view kCopied = "copied";
    // A number of failures. kErrors holds the list itself; count and restore write both.
    static constexpr std::string_view kFailed = "failed";
    // Count and restore write this as a run total; restore also writes it per placed file inside
    // its list.
    static constexpr std::string_view kBytes = "bytes";
    static constexpr std::string_view kFiles = "files";
    static constexpr std::string_view kFolders = "folders";
    // Written as a boolean: true when the run ended on a stop request.
    static constexpr std::string_view kStopped = "stopped";
    static constexpr std::string_view kErrors = "errors";
    static constexpr std::string_view kWouldCopy = "would_copy";
    static constexpr std::string_view kWouldCopyBytes = "would_copy_bytes";
    // Count writes these as the numbers of files and folders that --exclude left out.
    static constexpr std::string_view kExcludedFiles = "excluded_files";
    static constexpr std::string_view kExcludedFolders = "excluded_folders";
    static constexpr std::string_view kSource = "source";
    static constexpr std::string_view kDestination = "destination";
    // A copy a destination holds (versions).
    static constexpr std::string_view kCurrent = "current";
    static constexpr std::string_view kModified = "modified";
    static constexpr std::string_view kKept = "kept";
    static constexpr std::string_view kSize = "size";
    static constexpr std::string_view kStored = "stored";
    // A restore.
    static constexpr std::string_view kRestored = "restored";
    static constexpr std::string_view kAlreadyThere = "already_there";
    // Restore writes this twice: as a count in its totals and as a boolean in each placed entry.
    static constexpr std::string_view kBeside = "beside";
    // Restore writes this as the number of files with no copy before --as-of; kNoCopyBefore holds
    // the list of their paths.
    static constexpr std::string_view kNoCopy = "no_copy";
    // Restore names its list of placed files with one of these two keys: kWouldRestore on a dry
    // run, kRestoredFiles otherwise.
    static constexpr std::string_view kRestoredFiles = "restored_files";
    static constexpr std::string_view kWouldRestore = "would_restore";
    static constexpr std::string_view kNoCopyBefore = "no_copy_before";
    // Each placed entry's source copy (kFrom) and target path (kTo).
    static constexpr std::string_view kFrom = "from";
    static constexpr std::string_view kTo = "to";
    // A verification.
    static constexpr std::string_view kCompared = "compared";
    static constexpr std::string_view kEqual = "equal";
    static constexpr std::string_view kDiffer = "differ";
    static constexpr std::string_view kUnreadable = "unreadable";
    static constexpr std::string_view kNotCompared = "not_compared";
    static constexpr std::string_view kRepaired = "repaired";
    static constexpr std::string_view kDifferences = "differences";
    // A failure, and a command that could not run.
    static constexpr std::string_view kPath = "path";
    // Used both as the reason in a failure entry and as the only key of the object printError
    // writes.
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
