#pragma once

#include "core/platform/FileSystemTraits.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace tavelin {

// The few file operations of a copy that tests need to make fail or slow down. The defaults
// are the real system calls; a test overrides one of them.
class FileOps {
  public:
    virtual ~FileOps() = default;

    using StopCheck = std::function<bool()>;
    // Whether the kernel's copy (which shares extents where it can) is worth a try between two
    // file systems. A run keeps one per pair: once refused (EXDEV, say), later files of that
    // pair go straight to reads and writes.
    enum class KernelCopy { Try, Refused };
    // What the caller knows of one copy.
    struct CopyHints {
        KernelCopy kernelCopy = KernelCopy::Try; // set to Refused when the kernel turns it down
        bool mayHaveHoles = true; // false: the source's blocks cover its size (no hole to keep)
    };

    // Copies the contents of `in` (of the given size) to `out`, leaving holes where the source
    // has them. Returns the bytes copied (the size) or an errno value; ECANCELED when `stop`
    // said so between two chunks of a large file.
    virtual std::expected<std::int64_t, int>
    copyData(int in, int out, std::int64_t size, const StopCheck& stop, CopyHints* hints = nullptr);
    // Gives the file `name` a second name in `toDirFd` (a kept version). EEXIST when taken;
    // EPERM, EXDEV or EOPNOTSUPP where the file system has no hard links.
    virtual int link(int dirFd, const char* name, int toDirFd, const char* to);
    // Renames a finished temporary to its destination name. With `replace` false the name must
    // still be free: EEXIST when something has appeared there meanwhile. Returns 0 or an errno.
    virtual int place(int dirFd, const char* from, const char* to, bool replace);
    // Gives the open temporary without a name `fd` the name `to` in `dirFd`, which must still
    // be free: EEXIST when something has appeared there meanwhile. 0 or an errno value.
    virtual int placeUnnamed(int fd, int dirFd, const char* to);
    // Swaps the two names `a` and `b` in `dirFd` in one step. EINVAL (or ENOSYS) where the
    // file system cannot (FUSE exFAT, GVfs). Returns 0 or an errno value.
    virtual int exchange(int dirFd, const char* a, const char* b);
    // Renames `from` in `fromDirFd` to `to` in `toDirFd`, which must still be free (EEXIST).
    // Where the file system has no no-replace rename, it looks first, then renames.
    virtual int moveNoReplace(int fromDirFd, const char* from, int toDirFd, const char* to);
    // Makes everything written so far to the file system of `dirFd` durable. 0 or an errno.
    virtual int flush(int dirFd);
    // Nanoseconds of modification-time difference that the folder's file system cannot tell
    // apart: 1 where it keeps nanoseconds, 2 s on FAT, 1 s where it is not known.
    virtual std::int64_t timeGranularity(int dirFd);

    static std::int64_t granularityForFileSystem(long magic);
    // What the file system holding `path` keeps (a share: names, case, replace in two steps).
    virtual FileSystemTraits fileSystemTraits(const std::string& path);

    // Seconds since the epoch, for the age of kept versions.
    virtual std::int64_t now();

  private:
    // The kernel wants a privilege for linking a descriptor by itself (before 6.10, where the
    // opener lacks CAP_DAC_READ_SEARCH): the descriptor's link under /proc is used from then on.
    std::atomic<bool> emptyPathRefused_{false};
};

} // namespace tavelin
