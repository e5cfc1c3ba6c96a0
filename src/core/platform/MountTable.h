#pragma once

#include "core/platform/Volumes.h"

#include <string>

namespace tavelin {

// Reads the mounted volumes from the kernel's mount table (/proc/self/mountinfo) with libmount.
class MountTable final : public Volumes {
  public:
    // `desktopShares`: the desktop's folder of mounted network shares ($XDG_RUNTIME_DIR/gvfs).
    explicit MountTable(std::string mountInfoPath = "/proc/self/mountinfo",
                        std::string desktopShares = {});

    std::vector<Volume> list() const override;
    std::string desktopShareFolder() const override { return desktopShares_; }
    // By the user running the program, the kernel's device tree and /etc/fstab.
    bool isUserVolume(const Volume& volume) const override;

    // The volumes of a mount table file: the kernel's, or a fixture in its place. `all` keeps
    // the pseudo file systems and the system's own areas too.
    static std::vector<Volume> read(const std::string& mountInfoPath, bool all = false);
    // The same for mountinfo text.
    static std::vector<Volume> parse(const std::string& mountInfoText, bool all = false);
    static bool isPseudoFileSystem(const std::string& fsType, const std::string& mountPoint);

  private:
    std::string path_;
    std::string desktopShares_;
};

} // namespace tavelin
