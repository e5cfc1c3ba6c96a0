#pragma once

#include <memory>

struct libmnt_monitor;

namespace tavelin {

// Notices mounts and unmounts without polling the disk: libmount's monitor of the kernel's
// mount table, which the kernel flags each time it changes.
class MountWatch {
  public:
    MountWatch();

    bool valid() const { return fd_ >= 0; }
    // For an event loop: readable when the table has changed.
    int fd() const { return fd_; }
    // Waits up to `milliseconds` for a change; true when one came. A change seen by the
    // caller's own event loop is taken by calling this with 0.
    bool changed(int milliseconds);

  private:
    struct Unref {
        void operator()(libmnt_monitor* monitor) const;
    };

    std::unique_ptr<libmnt_monitor, Unref> monitor_;
    int fd_ = -1; // the monitor's own, closed with it
};

} // namespace tavelin
