/*
 * Tests what a copy run reports to its observer. It checks byte progress while a file is still
 * being written, the destination and any kept older version for each placed file, and the planned
 * copies of a dry run that writes nothing. Recorder collects the callbacks. HalfwayOps replaces
 * the data copy: it writes half a file, calls the stop check, then waits until the recorder has
 * heard of that half before it writes the rest.
 */
#include "core/copy/RunObserver.h"

#include "core/copy/CopyEngine.h"
#include "core/copy/FileOps.h"
#include "tests/core/FakeVolumes.h"
#include "tests/core/TempTree.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

// A fixed modification time in seconds; the second test gives dst/a.txt one an hour earlier so it
// is the older version.
constexpr std::int64_t kT = 1'700'000'000;

// What a listener of the run heard, in order.
class Recorder final : public RunObserver {
  public:
    void fileDone(const RunProgress& p) override { copiedSeen = p.filesCopied; }
    void filePlaced(const std::string& source, const std::string& destination,
                    const std::string& keptVersion) override {
        placed.push_back(source + " -> " + destination + (keptVersion.empty() ? "" : " kept"));
        kept.push_back(keptVersion);
    }
    void bytesWritten(std::int64_t bytes) override {
        // copiedSeen stays 0 until the first fileDone, so any byte count heard before then came
        // while the file was still unfinished.
        if (copiedSeen == 0) {
            heardBeforePlaced.push_back(bytes);
            writtenBeforePlaced.store(bytes);
        }
        lastWritten = bytes;
    }

    std::int64_t copiedSeen = 0;
    // Atomic because HalfwayOps polls it in its wait loop while the run reports bytes.
    std::atomic<std::int64_t> writtenBeforePlaced{0};
    std::int64_t lastWritten = 0;
    std::vector<std::int64_t> heardBeforePlaced;
    std::vector<std::string> placed;
    std::vector<std::string> kept;
};

// Writes half of the file, lets the run look at it (as between two chunks of a large file),
// and finishes only once the listener has heard of that half or after a few seconds.
class HalfwayOps final : public FileOps {
  public:
    explicit HalfwayOps(const Recorder& recorder) : recorder_(recorder) {}
    std::expected<std::int64_t, int> copyData(int in, int out, std::int64_t size,
                                              const StopCheck& stop,
                                              CopyHints* /*hints*/ = nullptr) override {
        std::string data(static_cast<std::size_t>(size), '\0');
        EXPECT_EQ(::read(in, data.data(), data.size()), size);
        const auto half = static_cast<std::size_t>(size / 2);
        EXPECT_EQ(::write(out, data.data(), half), static_cast<ssize_t>(half));
        stop();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The five-second limit keeps a run that never reports mid-file from hanging; the test
        // then fails on heardBeforePlaced instead.
        while (recorder_.writtenBeforePlaced.load() < static_cast<std::int64_t>(half) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(::write(out, data.data() + half, data.size() - half),
                  static_cast<ssize_t>(data.size() - half));
        return size;
    }

  private:
    const Recorder& recorder_;
};

TEST(RunObserverTest, ByteProgressMovesWhileAFileIsWrittenNotOnlyOncePlaced) {
    TempTree tree;
    tree.write("src/big.bin", std::string(40000, 'b'), kT);
    test::FakeVolumes volumes;
    Recorder recorder;
    HalfwayOps ops(recorder);
    const CopyEngine engine(volumes, ops);
    const auto r =
        engine.runCopy({tree.path("src"), tree.path("dst"), "*.*", false, false}, &recorder);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    // Half of it was heard of while the rest was still to be written.
    ASSERT_FALSE(recorder.heardBeforePlaced.empty());
    // 40000 bytes give half = 20000, so the first report must be exactly that half.
    EXPECT_EQ(recorder.heardBeforePlaced.front(), 20000);
    EXPECT_EQ(recorder.lastWritten, 40000);
    EXPECT_EQ(r->counters.bytesCopied, 40000);
}

TEST(RunObserverTest, EachPlacedFileNamesWhereItLandedAndTheVersionKept) {
    TempTree tree;
    tree.write("src/a.txt", "new", kT);
    tree.write("src/sub/b.txt", "bb", kT);
    // Older by 3600 s with different content, so a.txt is copied over it and keepVersions must
    // save "old".
    tree.write("dst/a.txt", "old", kT - 3600);
    test::FakeVolumes volumes;
    FileOps ops;
    Recorder recorder;
    const CopyEngine engine(volumes, ops);
    Selection selection{tree.path("src"), tree.path("dst"), "*.*", true, false};
    selection.keepVersions = true;
    const auto r = engine.runCopy(selection, &recorder);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    // Sorted so the check does not depend on the order in which files were placed.
    std::sort(recorder.placed.begin(), recorder.placed.end());
    EXPECT_EQ(recorder.placed,
              (std::vector<std::string>{
                  tree.path("src/a.txt") + " -> " + tree.path("dst/a.txt") + " kept",
                  tree.path("src/sub/b.txt") + " -> " + tree.path("dst/sub/b.txt")}));
    std::string kept;
    // Only a.txt has a kept version and b.txt reports an empty one, so the joined string is that
    // single path.
    for (const auto& k : recorder.kept) {
        kept += k;
    }
    ASSERT_TRUE(kept.starts_with(tree.path("dst/.tavelin-versions/a "))) << kept;
    // Dropping the root and its separator turns the absolute kept path into one relative to the
    // tree.
    EXPECT_EQ(tree.read(kept.substr(tree.root().size() + 1)), "old");
}

TEST(RunObserverTest, ADryRunTellsWhereEachFileWouldLandAndItsSize) {
    TempTree tree;
    tree.write("src/sub/c.txt", "ccc", kT);
    tree.write("src/same.txt", "s", kT);
    // Same content and time in both places, so same.txt is left out of wouldCopy; only c.txt with
    // its 3 bytes remains.
    tree.write("dst/same.txt", "s", kT);
    test::FakeVolumes volumes;
    FileOps ops;
    const CopyEngine engine(volumes, ops);
    const auto r = engine.runCopy({tree.path("src"), tree.path("dst"), "*.*", true, false}, nullptr,
                                  RunMode::DryRun);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->wouldCopy, (std::vector<PlannedCopy>{
                                {tree.path("src/sub/c.txt"), tree.path("dst/sub/c.txt"), 3}}));
    // A dry run creates no directories, so dst/sub must not exist.
    EXPECT_FALSE(tree.exists("dst/sub"));
}

} // namespace
} // namespace tavelin
