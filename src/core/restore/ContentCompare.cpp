#include "core/restore/ContentCompare.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace tavelin {

namespace {

constexpr std::size_t kChunk = 1 << 20;
// What has been compared is dropped from the cache in steps of this much: often enough to keep
// the cache for the user's files, seldom enough to cost nothing next to the reads.
constexpr off_t kDropEvery = 16 << 20;

// Fills `buffer` as far as the file goes; the bytes read, or -1 with errno.
ssize_t readFull(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

ContentCompare::Result ContentCompare::compare(int first, int second, const Progress& progress) {
    ::posix_fadvise(first, 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(second, 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto a = std::make_unique<char[]>(kChunk);
    const auto b = std::make_unique<char[]>(kChunk);
    std::int64_t total = 0;
    off_t offset = 0;
    off_t dropped = 0;
    Result result;
    for (;;) {
        const ssize_t na = readFull(first, a.get(), kChunk);
        if (na < 0) {
            result = {Outcome::FirstUnreadable, errno};
            break;
        }
        const ssize_t nb = readFull(second, b.get(), kChunk);
        if (nb < 0) {
            result = {Outcome::SecondUnreadable, errno};
            break;
        }
        offset += na;
        if (offset - dropped >= kDropEvery) {
            // What has been compared is not needed again.
            ::posix_fadvise(first, dropped, offset - dropped, POSIX_FADV_DONTNEED);
            ::posix_fadvise(second, dropped, offset - dropped, POSIX_FADV_DONTNEED);
            dropped = offset;
        }
        total += na + nb;
        if (na != nb || std::memcmp(a.get(), b.get(), static_cast<std::size_t>(na)) != 0) {
            result = {Outcome::Differ, 0};
            break;
        }
        if (progress && progress(total)) {
            result = {Outcome::Stopped, 0};
            break;
        }
        if (static_cast<std::size_t>(na) < kChunk) {
            break;
        }
    }
    ::posix_fadvise(first, dropped, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(second, dropped, 0, POSIX_FADV_DONTNEED);
    return result;
}

} // namespace tavelin
