#pragma once

#include "core/copy/FileFailure.h"
#include "core/util/UniqueFd.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tavelin {

class RunFolder;

// The lines a run adds to the record of kept versions: gathered as versions are kept, written
// once per batch (whole lines in one write), so runs keeping versions at once do not mix them.
//
// Locking: the log owns one mutex, guarding everything below; any thread may use it.
class VersionRecordLog {
  public:
    explicit VersionRecordLog(const std::string& destinationBase);

    // The run's base folder, whose versions folder holds the record: set by the walking
    // thread on entering it.
    void setBase(std::shared_ptr<const RunFolder> base);
    // Adds the line of a version just kept.
    void add(const std::string& line);
    // Writes the lines waiting. The failure names the record. On the thread that keeps
    // versions (which makes the versions folder), or once it has ended.
    std::optional<FileFailure> write();

  private:
    int writeLines();

    const std::string path_; // of the record, for a failure

    std::mutex mutex_; // guards the rest
    std::shared_ptr<const RunFolder> base_;
    UniqueFd fd_;
    std::string lines_;
};

} // namespace tavelin
