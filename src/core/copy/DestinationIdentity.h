#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace tavelin {

// What a destination name held when the copy was decided on.
struct DestinationIdentity {
    bool exists = false;
    bool regular = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec modified {};

    // Whether `st` is that same file, unchanged.
    bool matches(const struct stat& st) const {
        return st.st_dev == dev && st.st_ino == ino && st.st_size == size &&
               st.st_mtim.tv_sec == modified.tv_sec && st.st_mtim.tv_nsec == modified.tv_nsec;
    }
};

} // namespace tavelin
