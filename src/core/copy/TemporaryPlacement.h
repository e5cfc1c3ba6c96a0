#pragma once

#include <string>
#include <sys/stat.h>

namespace tavelin {

class FileOps;
class RunFolder;
class VersionRecordLog;
struct DestinationIdentity;
struct PendingCopy;

// Puts one complete, flushed temporary in place of its destination name: a rename where the
// name was free, an exchange (checked afterwards) where a file was there, keeping the replaced
// file as a version when asked. The user's change wins: a destination that changed since the
// copy was decided on stays, and the copy fails with "changed during the copy".
//
// Locking: none of its own. It runs on the flushing thread only; the folders it writes into
// were opened before their temporaries were made, and the record log has its own lock.
class TemporaryPlacement {
  public:
    // `keepVersions`: the replaced file is kept among the versions first.
    TemporaryPlacement(FileOps& ops, std::string destinationBase, bool keepVersions,
                       VersionRecordLog& record);

    // The outcome of `pending` says how it went; a failed placement leaves no temporary.
    void place(PendingCopy& pending);

  private:
    void replaceExisting(PendingCopy& p, const std::string& destPath);
    // Keeps the destination file `name` as a version before the new one takes its place: a
    // second name made first, so that a kill in between leaves both. 0 or an errno value;
    // `moved` when the file system has no second names and the old file was moved instead.
    int keepVersion(RunFolder& folder, const std::string& name, const struct stat& old,
                    std::string& kept, bool& moved);
    // Undoes a kept version that turned out to be a second name of the file still in place.
    void forgetKept(RunFolder& folder, const std::string& name, const std::string& kept);
    // Adds the line of a version just kept to the record.
    void record(const RunFolder& folder, const std::string& name, const std::string& kept,
                const DestinationIdentity& old);

    FileOps& ops_;
    const std::string destinationBase_;
    const bool keepVersions_;
    VersionRecordLog& record_;
};

} // namespace tavelin
