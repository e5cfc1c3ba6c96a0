#include "core/copy/CopyEngine.h"
#include "core/copy/FileOps.h"
#include "core/copy/TempFile.h"
#include "tests/core/CopyOnce.h"
#include "tests/core/FakeVolumes.h"
#include "tests/core/LoopMount.h"
#include "tests/core/TempTree.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavelin {
namespace {

using test::LoopMount;
using test::TempTree;

constexpr std::int64_t kT = 1'700'000'000;

// Half of the file reaches its temporary, then the process is gone (as a kill or a crash).
class DiesMidCopy final : public FileOps {
  public:
    std::expected<std::int64_t, int> copyData(int in, int out, std::int64_t size,
                                              const StopCheck& /*stop*/,
                                              CopyHints* /*hints*/ = nullptr) override {
        std::string data(static_cast<std::size_t>(size / 2), '\0');
        if (::read(in, data.data(), data.size()) > 0) {
            [[maybe_unused]] const auto n = ::write(out, data.data(), data.size());
        }
        ::_exit(0);
    }
};

struct KillCase {
    const char* name;
    const char* mkfs; // null: the test folder's own file system
    const char* size;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledCopyTest : public ::testing::TestWithParam<KillCase> {};

// A fresh copy is written into a temporary without a name where the file system has them:
// a run killed in the middle leaves nothing in the destination, not even a stale temporary for
// the next run to clear away, and the next run copies the file.
TEST_P(KilledCopyTest, LeavesNoTemporaryBehind) {
    const auto& c = GetParam();
    TempTree tree;
    std::string root = tree.path("");
    std::optional<LoopMount> mount;
    if (c.mkfs != nullptr) {
        mount.emplace(tree.path("disk.img"), tree.path("mnt"), c.mkfs, c.size);
        if (!mount->problem().empty()) {
            GTEST_SKIP() << mount->problem();
        }
        root = tree.path("mnt");
    }
    const std::string relative = c.mkfs != nullptr ? "mnt/" : "";
    tree.write(relative + "src/report.txt", std::string(100000, 'r'), kT);
    tree.mkdir(relative + "dst");
    {
        const int dir = ::open((root + "/dst").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int probe = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        const int err = errno;
        ::close(dir);
        if (probe < 0 && TempFile::refusedUnnamed(err)) {
            GTEST_SKIP() << "this file system has no temporaries without a name";
        }
        ::close(probe);
    }
    const Selection selection{root + "/src", root + "/dst", "*", false};

    const pid_t child = ::fork();
    if (child == 0) {
        DiesMidCopy ops;
        test::copyOnce(selection, ops);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy never started";
    EXPECT_EQ(tree.list(relative + "dst"), "");

    FileOps ops;
    const auto r = test::copyOnce(selection, ops);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->succeeded());
    EXPECT_EQ(tree.list(relative + "dst"), "report.txt");
    EXPECT_EQ(tree.read(relative + "dst/report.txt"), std::string(100000, 'r'));
}

INSTANTIATE_TEST_SUITE_P(Table, KilledCopyTest,
                         ::testing::Values(KillCase{"testFolder", nullptr, nullptr},
                                           KillCase{"ext4", "mkfs.ext4 -q -F", "64M"},
                                           KillCase{"xfs", "mkfs.xfs -q -f -m reflink=1", "320M"},
                                           KillCase{"btrfs", "mkfs.btrfs -q -f", "256M"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Notes what each file's copy was told about the kernel's copy for its pair of file systems.
class NotesKernelCopy final : public FileOps {
  public:
    std::expected<std::int64_t, int> copyData(int in, int out, std::int64_t size,
                                              const StopCheck& stop,
                                              CopyHints* hints = nullptr) override {
        {
            std::lock_guard lock(mutex_);
            toldToTry_ += hints == nullptr || hints->kernelCopy == KernelCopy::Try ? 1 : 0;
            ++copies_;
        }
        return FileOps::copyData(in, out, size, stop, hints);
    }
    int toldToTry() const { return toldToTry_; }
    int copies() const { return copies_; }

  private:
    std::mutex mutex_;
    int toldToTry_ = 0;
    int copies_ = 0;
};

// A folder in the shared-memory file system, removed however the test ends.
class MemoryFolder {
  public:
    MemoryFolder() {
        std::string templ = "/dev/shm/tavelin-test-XXXXXX";
        if (::mkdtemp(templ.data()) != nullptr) {
            path_ = templ;
        }
    }
    ~MemoryFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

struct PairCase {
    const char* name;
    bool acrossFileSystems;
};

void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.name;
}

class KernelCopyRefusalTest : public ::testing::TestWithParam<PairCase> {};

// Where the kernel cannot copy between two file systems, one file of the run finds out and
// the others go straight to reads and writes; every run finds out anew (a file system may
// have been mounted since). Within one file system every file gets the kernel's copy.
TEST_P(KernelCopyRefusalTest, IsAskedOncePerRun) {
    const auto& c = GetParam();
    TempTree tree;
    MemoryFolder memory;
    if (memory.path().empty()) {
        GTEST_SKIP() << "no /dev/shm here";
    }
    const std::string source = c.acrossFileSystems ? memory.path() : tree.path("src");
    std::filesystem::create_directories(source);
    struct stat s {};
    struct stat d {};
    ASSERT_EQ(::stat(source.c_str(), &s), 0);
    ASSERT_EQ(::stat(tree.path("").c_str(), &d), 0);
    if (c.acrossFileSystems && s.st_dev == d.st_dev) {
        GTEST_SKIP() << "/dev/shm and the test folder are one file system here";
    }
    constexpr int kFiles = 12;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        for (int i = 0; i < kFiles; ++i) {
            const std::string file = source + "/f" + std::to_string(i) + ".txt";
            std::filesystem::remove(file);
            { std::ofstream(file) << "contents " << i << " of run " << run; }
            const struct timespec times[2] = {{kT + run, 0}, {kT + run, 0}};
            ::utimensat(AT_FDCWD, file.c_str(), times, 0);
        }
        NotesKernelCopy ops;
        const test::FakeVolumes volumes;
        const CopyEngine engine(volumes, ops, 1); // one worker: the files come one by one
        const auto r = engine.runCopy({source, tree.path("dst"), "*", false});
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->counters.filesCopied, kFiles);
        EXPECT_EQ(ops.copies(), kFiles);
        EXPECT_EQ(ops.toldToTry(), c.acrossFileSystems ? 1 : kFiles);
        EXPECT_EQ(tree.read("dst/f3.txt"), "contents 3 of run " + std::to_string(run));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, KernelCopyRefusalTest,
                         ::testing::Values(PairCase{"acrossFileSystems", true},
                                           PairCase{"withinOneFileSystem", false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
