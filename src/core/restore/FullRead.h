#pragma once

#include <cstddef>
#include <sys/types.h>

namespace tavelin {

// read() until the buffer is full or the file ends.
class FullRead {
  public:
    // The bytes read (fewer than `size` only at the end of the file), or -1 with errno.
    static ssize_t read(int fd, char* buffer, std::size_t size);
};

} // namespace tavelin
