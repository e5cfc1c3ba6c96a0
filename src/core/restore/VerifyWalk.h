#pragma once

#include "core/copy/FolderWalkVisitor.h"
#include "core/copy/RunProgress.h"
#include "core/restore/VerifyResult.h"
#include "core/util/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tavelin {

class FileOps;
class RunObserver;

// What a verification does at each place of the source walk: one source folder and its
// destination folder per level, each up-to-date copy compared and, when asked, repaired.
class VerifyWalk final : public FolderWalkVisitor {
  public:
    VerifyWalk(FileOps& ops, std::string base, RunObserver* observer, bool repair,
               bool keepVersions, VerifyResult& result);

    void enterFolder(int fd, const std::string& path, const std::string& relative) override;
    void folderListed() override {}
    void leaveFolder() override { levels_.pop_back(); }
    void subfolder() override {}
    void failure(const std::string& path, const std::string& reason) override;
    bool stopRequested() override;

    void file(const char* name, bool link) override;

    void finish();

  private:
    struct Level {
        int sourceFd = -1;
        std::string sourcePath;
        std::string relative;
        UniqueFd destinationFd;
        std::string destinationPath;
        std::int64_t granularity = 1'000'000'000;
        UniqueFd versionsFd;
    };

    void check(Level& level, const char* name, bool link);

    // The versions folder mirroring `level`, opened (and made) one level at a time from the
    // base, never through a link. 0 or an errno value.
    int openVersions(std::size_t index);

    void repairCopy(Level& level, const char* name, int in, const struct stat& judged,
                    const std::string& destPath);

    void record(const Level& level, const char* name, const std::string& kept,
                const struct stat& old);

    FileOps& ops_;
    std::string base_;
    RunObserver* observer_;
    bool repair_;
    bool keepVersions_;
    VerifyResult& result_;
    std::atomic<std::uint32_t> counter_;
    std::vector<Level> levels_;
    UniqueFd baseFd_;
    RunProgress progress_;
};

} // namespace tavelin
