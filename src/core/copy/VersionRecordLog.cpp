#include "core/copy/VersionRecordLog.h"

#include "core/copy/KeptVersions.h"
#include "core/copy/RunFolder.h"
#include "core/util/Error.h"
#include "core/util/FolderPath.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace tavelin {

VersionRecordLog::VersionRecordLog(const std::string& destinationBase)
    : path_(FolderPath::join(FolderPath::join(destinationBase, KeptVersions::kFolder),
                             KeptVersions::kRecord)) {}

void VersionRecordLog::setBase(std::shared_ptr<const RunFolder> base) {
    std::lock_guard lock(mutex_);
    base_ = std::move(base);
}

void VersionRecordLog::add(const std::string& line) {
    // Lines wait for the end of the batch: one write then, not one per file. A kill before
    // leaves versions without a line, read as an older build's are.
    std::lock_guard lock(mutex_);
    lines_ += line;
}

std::optional<FileFailure> VersionRecordLog::write() {
    if (const int err = writeLines(); err != 0) {
        return FileFailure{path_, describeErrno("cannot write", path_, err)};
    }
    return std::nullopt;
}

int VersionRecordLog::writeLines() {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) {
        return 0;
    }
    if (!fd_) {
        if (base_ == nullptr || base_->versionsFd() < 0) {
            return ENOENT;
        }
        fd_.reset(::openat(base_->versionsFd(), std::string(KeptVersions::kRecord).c_str(),
                           O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd_) {
            return errno;
        }
    }
    // Whole lines in one write: runs that keep versions at the same time do not mix them.
    std::size_t done = 0;
    while (done < lines_.size()) {
        const ssize_t n = ::write(fd_.get(), lines_.data() + done, lines_.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        done += static_cast<std::size_t>(n);
    }
    lines_.clear();
    return 0;
}

} // namespace tavelin
