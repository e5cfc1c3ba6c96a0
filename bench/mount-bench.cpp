// Times one read of the mount table and one poll of the mount watch: on this machine's table,
// on a mountinfo file of 1,000 mounts, and (with --mounts N, as root) in a private mount
// namespace holding N more tmpfs mounts. One round per start, so that a script can alternate
// two builds round by round; prints "measure microseconds" lines.
//   tavelin-bench-mounts WORK_FOLDER [--mounts N]
#include "BenchTiming.h"
#include "core/platform/MountTable.h"
#include "core/platform/MountWatch.h"

#include <cstdio>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace tavelin;

namespace {

// A desktop's table grown to 1,000 entries: optional fields, blanks written as \040, a few
// mounts stacked on the same folder.
void writeFixture(const std::string& path) {
    std::ofstream out(path);
    out << "1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    for (int i = 2; i <= 1000; ++i) {
        const int folder = i % 10 == 0 ? i - 1 : i;
        out << i << " 1 8:" << i << " / /media/bob/Disk\\040" << folder
            << " rw,nosuid,nodev,relatime shared:" << i << " - ext4 /dev/sdb" << i
            << " rw,errors=remount-ro\n";
    }
}

// A private namespace with `count` more mounts; it ends with this process.
bool addMounts(const std::string& folder, int count) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::perror("private mount namespace");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const std::string point = folder + "/m" + std::to_string(i);
        ::mkdir(point.c_str(), 0700);
        if (::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=64k") != 0) {
            std::perror(point.c_str());
            return false;
        }
    }
    return true;
}

// Microseconds per call: the median of 7 batches of `calls`.
template <class F> double perCallUs(int calls, F f) {
    return medianMs(7,
                    [&] {
                        for (int i = 0; i < calls; ++i) {
                            f();
                        }
                    }) *
           1000.0 / calls;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER [--mounts N]\n", argv[0]);
        return 2;
    }
    const std::string work = argv[1];
    const int extra = argc >= 4 && std::string(argv[2]) == "--mounts" ? std::stoi(argv[3]) : 0;
    if (extra > 0 && !addMounts(work, extra)) {
        return 1;
    }
    const std::string fixture = work + "/mountinfo-1000";
    writeFixture(fixture);

    std::size_t seen = 0;
    const MountTable kernel;
    const double kernelUs = perCallUs(200, [&] { seen += kernel.list().size(); });
    const MountTable file(fixture);
    const double fixtureUs = perCallUs(20, [&] { seen += file.list().size(); });
    MountWatch watch;
    const double pollUs = perCallUs(20000, [&] { seen += watch.changed(0) ? 1 : 0; });

    std::printf("table-read %.3f\nfixture-read %.3f\nwatch-poll %.4f\n", kernelUs, fixtureUs,
                pollUs);
    std::fprintf(stderr, "%zu volumes in this table, %zu in the fixture (%zu seen)\n",
                 kernel.list().size(), file.list().size(), seen);
    return 0;
}
