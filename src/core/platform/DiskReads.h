#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavelin {

// Bytes read so far from some disks, and by this process: the difference is what other programs
// read from them. A partition counts as its whole disk (another program may read another
// partition of it); a file system without a block device (tmpfs, a network share) has no disk.
class DiskReads {
  public:
    struct Sample {
        std::int64_t disks = 0; // read from the disks, by anyone
        std::int64_t ours = 0;  // read from storage by this process
    };

    // The disks that hold the devices `devices` (st_dev of a folder on them), looked up below
    // `sys` ("/sys") with this process's counts in `procSelf` ("/proc/self").
    explicit DiskReads(const std::vector<dev_t>& devices, std::string sys = "/sys",
                       std::string procSelf = "/proc/self");

    // No disk to watch.
    bool empty() const { return statFiles_.empty(); }
    Sample sample() const;

  private:
    std::vector<std::string> statFiles_; // one per disk
    std::string ioFile_;
};

} // namespace tavelin
