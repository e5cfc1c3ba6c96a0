#include "core/platform/DiskReads.h"

#include "core/util/UniqueFd.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tavelin {

namespace {

// A small file of the kernel's, whole; empty when it cannot be read.
std::string readSmallFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return {};
    }
    std::string text(512, '\0');
    const ssize_t n = ::read(fd.get(), text.data(), text.size());
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

DiskReads::DiskReads(const std::vector<dev_t>& devices, std::string sys, std::string procSelf)
    : ioFile_(std::move(procSelf) + "/io") {
    for (const dev_t device : devices) {
        if (::major(device) == 0) {
            continue; // no block device: tmpfs, FUSE, network shares
        }
        const std::string node = sys + "/dev/block/" + std::to_string(::major(device)) + ":" +
                                 std::to_string(::minor(device));
        // A partition's folder lies in its disk's: the disk's counts take every partition in.
        std::string stat = exists(node + "/partition") ? node + "/../stat" : node + "/stat";
        char resolved[PATH_MAX];
        if (::realpath(stat.c_str(), resolved) == nullptr) {
            continue;
        }
        stat = resolved;
        if (std::find(statFiles_.begin(), statFiles_.end(), stat) == statFiles_.end()) {
            statFiles_.push_back(stat);
        }
    }
}

DiskReads::Sample DiskReads::sample() const {
    Sample s;
    for (const auto& path : statFiles_) {
        // "reads merged sectors ...": the third field is the sectors read, of 512 bytes.
        const std::string text = readSmallFile(path);
        const char* p = text.c_str();
        char* end = nullptr;
        for (int field = 0; field < 3; ++field) {
            const long long value = std::strtoll(p, &end, 10);
            if (end == p) {
                break;
            }
            if (field == 2) {
                s.disks += value * 512;
            }
            p = end;
        }
    }
    const std::string io = readSmallFile(ioFile_);
    constexpr std::string_view key = "read_bytes: ";
    if (const auto at = io.find(key); at != std::string::npos) {
        s.ours = std::strtoll(io.c_str() + at + key.size(), nullptr, 10);
    }
    return s;
}

} // namespace tavelin
