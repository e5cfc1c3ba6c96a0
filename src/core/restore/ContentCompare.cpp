#include "core/restore/ContentCompare.h"

#include "core/restore/ChunkReader.h"
#include "core/restore/FullRead.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace tavelin {

namespace {

// Small enough that both chunks stay in the processor's cache between the read and the
// comparison; the disks still get large reads, asked for ahead (kAhead).
constexpr std::size_t kChunk = 256 << 10;
// The kernel is asked to read this much ahead of the comparison, in one go per file, so that
// two files on one spinning disk are not read in small turns.
constexpr off_t kAhead = 8 << 20;
// What has been compared is dropped from the cache in steps of this much: often enough to keep
// the cache for the user's files, seldom enough to cost nothing next to the reads.
constexpr off_t kDropEvery = 16 << 20;
// From this size on the second file is read on a thread of its own while the first is read
// here: both disks (or both halves of the work) busy at once. Below it a thread costs more
// than it saves.
constexpr off_t kSideBySide = 4 << 20;
constexpr std::size_t kReadAhead = 4;

} // namespace

ContentCompare::Result ContentCompare::compare(int first, int second, const Progress& progress) {
    ::posix_fadvise(first, 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(second, 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat st {};
    const bool sideBySide = ::fstat(second, &st) == 0 && st.st_size >= kSideBySide;
    const auto a = std::make_unique<char[]>(kChunk);
    const auto b = sideBySide ? nullptr : std::make_unique<char[]>(kChunk);
    std::int64_t total = 0;
    off_t offset = 0;
    off_t dropped = 0;
    off_t advised = 0;
    Result result;
    {
        std::optional<ChunkReader> reader;
        if (sideBySide) {
            reader.emplace(second, kChunk, kReadAhead);
        }
        for (;;) {
            if (offset + kAhead / 2 >= advised) {
                ::posix_fadvise(first, advised, kAhead, POSIX_FADV_WILLNEED);
                ::posix_fadvise(second, advised, kAhead, POSIX_FADV_WILLNEED);
                advised += kAhead;
            }
            const ssize_t na = FullRead::read(first, a.get(), kChunk);
            if (na < 0) {
                result = {Outcome::FirstUnreadable, errno};
                break;
            }
            ChunkReader::Chunk other;
            if (reader) {
                other = reader->next();
            } else {
                other.data = b.get();
                other.size = FullRead::read(second, b.get(), kChunk);
                other.error = other.size < 0 ? errno : 0;
            }
            const ssize_t nb = other.size;
            if (nb < 0) {
                result = {Outcome::SecondUnreadable, other.error};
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
            if (na != nb ||
                (na > 0 && std::memcmp(a.get(), other.data, static_cast<std::size_t>(na)) != 0)) {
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
    } // the reader has stopped: what it read ahead goes from the cache too
    ::posix_fadvise(first, dropped, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(second, dropped, 0, POSIX_FADV_DONTNEED);
    return result;
}

} // namespace tavelin
