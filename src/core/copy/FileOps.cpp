#include "core/copy/FileOps.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tavelin {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
// A stop request waits for no more than one chunk.
constexpr std::int64_t kChunk = 16 << 20;

bool kernelCannotCopy(int err) {
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF;
}

// Refusals that hold for every file of the same two file systems (EINVAL and EBADF may be the
// file's own).
bool refusedForThePair(int err) {
    return err == EXDEV || err == ENOSYS || err == EOPNOTSUPP;
}

// Copies [offset, offset + length) with plain reads and writes. Returns the bytes copied
// (fewer at the end of the file) or an errno value.
std::expected<std::int64_t, int> readWriteRange(int in, int out, off_t offset,
                                                std::int64_t length) {
    char buffer[128 * 1024];
    std::int64_t copied = 0;
    while (copied < length) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(length - copied, static_cast<std::int64_t>(sizeof buffer)));
        const ssize_t n = ::pread(in, buffer, want, offset + copied);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno);
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::pwrite(out, buffer + done, static_cast<std::size_t>(n - done),
                                       offset + copied + done);
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return std::unexpected(errno);
            }
            done += w;
        }
        copied += n;
    }
    return copied;
}

// Files that report no size but have content (some pseudo files): read to the end.
std::expected<std::int64_t, int> readToEnd(int in, int out, const FileOps::StopCheck& stop) {
    std::int64_t copied = 0;
    for (;;) {
        if (copied > 0 && stop && stop()) {
            return std::unexpected(ECANCELED);
        }
        const auto n = readWriteRange(in, out, static_cast<off_t>(copied), kChunk);
        if (!n) {
            return n;
        }
        copied += *n;
        if (*n < kChunk) {
            return copied;
        }
    }
}

} // namespace

namespace {

// Copies [from, to) of `in` to the same place in `out`: the kernel's copy (which shares
// extents where the file system can) while it works, else reads and writes. Returns the end of
// what was copied (below `to` when the file turned out shorter) or an errno value.
std::expected<off_t, int> copyRange(int in, int out, off_t from, off_t to, bool& kernelCopy,
                                    bool& anyCopied, const FileOps::StopCheck& stop,
                                    FileOps::KernelCopy* pair) {
    off_t pos = from;
    while (pos < to) {
        if (anyCopied && stop && stop()) {
            return std::unexpected(ECANCELED);
        }
        const std::int64_t length = std::min<std::int64_t>(to - pos, kChunk);
        std::int64_t n = 0;
        if (kernelCopy) {
            // The kernel copies (or shares extents) without the data passing through here.
            off_t inOff = pos;
            off_t outOff = pos;
            const ssize_t r =
                ::copy_file_range(in, &inOff, out, &outOff, static_cast<std::size_t>(length), 0);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r < 0 && kernelCannotCopy(errno)) {
                kernelCopy = false;
                if (pair != nullptr && refusedForThePair(errno)) {
                    *pair = FileOps::KernelCopy::Refused;
                }
                continue;
            }
            if (r < 0) {
                return std::unexpected(errno);
            }
            n = r;
        } else {
            const auto r = readWriteRange(in, out, pos, length);
            if (!r) {
                return std::unexpected(r.error());
            }
            n = *r;
        }
        anyCopied = true;
        if (n == 0) {
            // Shorter than when it was listed: what is there has been copied; the next run
            // takes the file again, as its time has changed.
            return pos;
        }
        pos += static_cast<off_t>(n);
    }
    return pos;
}

} // namespace

std::expected<std::int64_t, int> FileOps::copyData(int in, int out, std::int64_t size,
                                                   const StopCheck& stop, CopyHints* hints) {
    if (size == 0) {
        return readToEnd(in, out, stop);
    }
    KernelCopy* pair = hints != nullptr ? &hints->kernelCopy : nullptr;
    bool kernelCopy = pair == nullptr || *pair == KernelCopy::Try;
    bool anyCopied = false;
    const auto end = static_cast<off_t>(size);
    // Most files have no hole: their blocks or one look say so, and they are copied whole.
    // Nothing is truncated afterwards, as that would undo a shared (cloned) last block.
    const off_t firstHole =
        hints != nullptr && !hints->mayHaveHoles ? end : ::lseek(in, 0, SEEK_HOLE);
    if (firstHole < 0 || firstHole >= end) {
        const auto copied = copyRange(in, out, 0, end, kernelCopy, anyCopied, stop, pair);
        if (!copied) {
            return std::unexpected(copied.error());
        }
        return static_cast<std::int64_t>(*copied);
    }
    // Only the parts that hold data are copied; holes stay holes.
    off_t pos = 0;
    off_t dataEnd = 0;
    while (pos < end) {
        off_t data = ::lseek(in, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) {
                break; // a hole up to the end
            }
            data = pos;
        }
        if (data >= end) {
            break;
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > end) {
            hole = end;
        }
        const auto copied = copyRange(in, out, data, hole, kernelCopy, anyCopied, stop, pair);
        if (!copied) {
            return std::unexpected(copied.error());
        }
        dataEnd = *copied;
        if (*copied < hole) {
            return static_cast<std::int64_t>(dataEnd); // shorter than listed
        }
        pos = hole;
    }
    // A file that ends in a hole gets its length without writing the zeros.
    if (dataEnd < end && ::ftruncate(out, end) != 0) {
        return std::unexpected(errno);
    }
    return size;
}

int FileOps::place(int dirFd, const char* from, const char* to, bool replace) {
    if (replace) {
        return ::renameat(dirFd, from, dirFd, to) == 0 ? 0 : errno;
    }
    return moveNoReplace(dirFd, from, dirFd, to);
}

int FileOps::placeUnnamed(int fd, int dirFd, const char* to) {
    // linkat fails with EEXIST where the name is taken: the no-replace placement as it is.
    if (!emptyPathRefused_.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", dirFd, to, AT_EMPTY_PATH) == 0) {
            return 0;
        }
        if (errno != ENOENT) {
            return errno;
        }
        // ENOENT: the privilege is missing, or the folder is gone; the second way tells.
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dirFd, to, AT_SYMLINK_FOLLOW) != 0) {
        return errno;
    }
    emptyPathRefused_.store(true, std::memory_order_relaxed);
    return 0;
}

int FileOps::exchange(int dirFd, const char* a, const char* b) {
    return ::renameat2(dirFd, a, dirFd, b, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int FileOps::moveNoReplace(int fromDirFd, const char* from, int toDirFd, const char* to) {
    if (::renameat2(fromDirFd, from, toDirFd, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the no-replace rename: look first, then rename.
    struct stat st {};
    if (::fstatat(toDirFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    return ::renameat(fromDirFd, from, toDirFd, to) == 0 ? 0 : errno;
}

int FileOps::link(int dirFd, const char* name, int toDirFd, const char* to) {
    return ::linkat(dirFd, name, toDirFd, to, 0) == 0 ? 0 : errno;
}

std::int64_t FileOps::now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

int FileOps::flush(int dirFd) {
    return ::syncfs(dirFd) == 0 ? 0 : errno;
}

std::int64_t FileOps::granularityForFileSystem(long magic) {
    switch (static_cast<unsigned long>(magic) & 0xffffffffUL) {
    case 0x4d44UL: // FAT: 2-second steps
        return 2 * kSecond;
    case 0x2011BAB0UL: // exFAT: 10 ms
        return 10'000'000;
    case 0x5346544eUL: // NTFS
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
        return 100;
    case 0xEF53UL:     // ext2/3/4
    case 0x58465342UL: // XFS
    case 0x9123683EUL: // Btrfs
    case 0x01021994UL: // tmpfs
    case 0xF2F52010UL: // F2FS
    case 0x2FC12FC1UL: // ZFS
        return 1;
    default:
        // Not known: whole seconds, so that a coarser clock never causes a copy on every run.
        return kSecond;
    }
}

FileSystemTraits FileOps::fileSystemTraits(const std::string& path) {
    return FileSystemTraits::of(path);
}

std::int64_t FileOps::timeGranularity(int dirFd) {
    struct statfs fs {};
    if (::fstatfs(dirFd, &fs) != 0) {
        return kSecond;
    }
    return granularityForFileSystem(static_cast<long>(fs.f_type));
}

} // namespace tavelin
