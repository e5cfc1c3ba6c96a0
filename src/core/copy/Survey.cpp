/*
 * Counts the files, bytes and sub-folders a run will look at. The walk lists names on one thread
 * and sends them in per-folder batches to FileWorkers, which stat them through a copied folder
 * descriptor. Each batch adds its sums to shared atomic counters and adds unreadable files to a
 * list under a mutex. finish() then merges these into the result.
 */
#include "core/copy/Survey.h"

#include "core/copy/ExclusionRules.h"
#include "core/copy/FileWorkers.h"
#include "core/copy/FolderWalk.h"
#include "core/copy/FolderWalkVisitor.h"
#include "core/copy/PathRules.h"
#include "core/util/FolderPath.h"
#include "core/util/UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavelin {

namespace {

// Lists on the walking thread; the sizes are read by the workers.
class SurveyVisitor final : public FolderWalkVisitor {
  public:
    SurveyVisitor(SurveyResult& result, FileWorkers& workers, const Survey::StopCheck& stop)
        : result_(result), workers_(workers), stop_(stop) {}

    // The descriptor is copied and held by shared_ptr, so queued batches can still use it after
    // leaveFolder() pops the folder.
    void enterFolder(int fd, const std::string& path, const std::string&) override {
        folders_.push_back(
            std::make_shared<Folder>(UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), path));
    }
    // A batch uses folders_.back(), so it must be sent before the walk moves to another folder.
    void folderListed() override { submit(); }
    void leaveFolder() override { folders_.pop_back(); }
    void subfolder() override { ++result_.totals.totalFolders; }
    void file(const char* name, bool) override {
        batch_.emplace_back(name);
        // Example: 600 names in one folder become tasks of 256, 256 and, at folderListed, 88.
        if (batch_.size() >= 256) {
            submit();
        }
    }
    void failure(const std::string& path, const std::string& reason) override {
        result_.failures.push_back({path, reason});
    }
    bool stopRequested() override { return stop_ && stop_(); }

    // Must run after the walk, even a failed one: it sends the last batch before workers_.finish,
    // and only after that call are the counters and the unreadable list added to result_.
    void finish() {
        submit();
        workers_.finish([] {});
        result_.totals.totalFiles += files_.load();
        result_.totals.totalSize += bytes_.load();
        for (auto& f : unreadable_) {
            result_.failures.push_back(std::move(f));
        }
    }

  private:
    struct Folder {
        UniqueFd fd;
        std::string path;
    };

    void submit() {
        if (batch_.empty()) {
            return;
        }
        workers_.submit(
            [this, dir = folders_.back(), names = std::move(batch_)] {
                std::int64_t files = 0;
                std::int64_t bytes = 0;
                for (const auto& n : names) {
                    struct stat st {};
                    // Flag 0 follows links, so a link to a regular file counts with its target's
                    // size. Only regular files are counted.
                    if (::fstatat(dir->fd.get(), n.c_str(), &st, 0) == 0) {
                        if (S_ISREG(st.st_mode)) {
                            ++files;
                            bytes += st.st_size;
                        }
                    } else if (errno != ENOENT) {
                        // Listed but unreadable (a folder that can be read but not searched):
                        // a file the run will fail on, so it is counted and told.
                        ++files;
                        const std::string path = FolderPath::join(dir->path, n);
                        std::lock_guard lock(failuresMutex_);
                        unreadable_.push_back({path, describeErrno("cannot read", path, errno)});
                    }
                }
                // Each batch is summed locally and added to the atomics once, so workers touch the
                // shared counters once per batch.
                files_ += files;
                bytes_ += bytes;
            },
            [] {});
        batch_.clear();
    }

    SurveyResult& result_;
    FileWorkers& workers_;
    const Survey::StopCheck& stop_;
    std::vector<std::shared_ptr<Folder>> folders_;
    std::mutex failuresMutex_;
    std::vector<FileFailure> unreadable_;
    std::vector<std::string> batch_;
    std::atomic<std::int64_t> files_{0};
    std::atomic<std::int64_t> bytes_{0};
};

} // namespace

// Without subfolders nothing below the source is entered, so there is nothing to skip.
std::string Survey::folderToSkip(const PathRules& rules, const Selection& selection) {
    if (!selection.subfolders || selection.destinationRoot.empty()) {
        return {};
    }
    return rules.destinationBase(selection.sourceRoot, selection.destinationRoot,
                                 selection.typedDestination);
}

Result<SurveyResult> Survey::countFiles(const Selection& selection, FileWorkers& workers,
                                        const StopCheck& stop) const {
    const WildcardPattern pattern(selection.pattern);
    const auto exclusions = ExclusionRules::parse(selection.exclude);
    if (!exclusions) {
        return std::unexpected(exclusions.error());
    }
    FolderWalk walk(pattern, selection.subfolders);
    walk.exclude(*exclusions);
    // The walk leaves out the destination base that rules_ names, so the run's own copies are not
    // counted.
    if (const std::string skip = folderToSkip(rules_, selection); !skip.empty()) {
        walk.skipFolder(skip);
    }
    SurveyResult result;
    SurveyVisitor visitor(result, workers, stop);
    auto ok = walk.walk(selection.sourceRoot, visitor);
    // Queued tasks capture the visitor, which dies at return, so finish() comes before any early
    // return.
    visitor.finish();
    result.stopped = walk.stopped();
    result.totals.excludedFiles = walk.excludedFiles();
    result.totals.excludedFolders = walk.excludedFolders();
    // A failed walk returns only its error; the counts gathered so far are dropped.
    if (!ok) {
        return std::unexpected(ok.error());
    }
    return result;
}

} // namespace tavelin
