/*
 * Calls ::read in a loop until the buffer is full, retrying after EINTR. A failure returns -1 even
 * when part of the buffer was already filled.
 */
#include "core/restore/FullRead.h"

#include <cerrno>
#include <unistd.h>

namespace tavelin {

ssize_t FullRead::read(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        // Zero from read means end of file; the count so far is returned.
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace tavelin
