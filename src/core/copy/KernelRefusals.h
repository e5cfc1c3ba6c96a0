#pragma once

#include <atomic>
#include <mutex>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tavelin {

// What the kernel has turned down during one run, per file system: the kernel's copy between
// two file systems, and temporaries without a name. Asked for every file, so that nothing is
// tried once per file that cannot work. Safe from several threads; one per run.
class KernelRefusals {
  public:
    bool copyRefused(dev_t from, dev_t to) const;
    void refuseCopy(dev_t from, dev_t to);
    bool unnamedRefused(dev_t dev) const;
    void refuseUnnamed(dev_t dev);

  private:
    // Nothing refused (the usual case): no lock taken.
    std::atomic<bool> any_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<dev_t, dev_t>> copy_;
    std::vector<dev_t> unnamed_;
};

} // namespace tavelin
