#include "core/platform/MountWatch.h"

#include <cerrno>
#include <chrono>
#include <libmount/libmount.h>
#include <thread>

namespace tavelin {

void MountWatch::Unref::operator()(libmnt_monitor* monitor) const {
    mnt_unref_monitor(monitor);
}

MountWatch::MountWatch() : monitor_(mnt_new_monitor()) {
    if (monitor_ && mnt_monitor_enable_kernel(monitor_.get(), 1) == 0) {
        fd_ = mnt_monitor_get_fd(monitor_.get());
    }
}

bool MountWatch::changed(int milliseconds) {
    if (!valid()) {
        // Nothing to watch: wait all the same, so a caller's loop never spins.
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return false;
    }
    int n = 0;
    do {
        n = mnt_monitor_wait(monitor_.get(), milliseconds);
    } while (n == -EINTR && milliseconds == 0);
    if (n <= 0) {
        return false;
    }
    // Several mounts in a row are one change: take them all, so the descriptor is quiet again.
    mnt_monitor_event_cleanup(monitor_.get());
    return true;
}

} // namespace tavelin
