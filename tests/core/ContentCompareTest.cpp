/*
 * Tests ContentCompare::compare, which reads two open files and reports Equal, Differ or Stopped.
 * Its progress callback can request a stop by returning true. Also tests ChunkReader, which hands
 * out a file's bytes in fixed-size chunks. Patterned files are written with one byte flipped or
 * the second file cut short, so a difference at the start, middle, end or length must be found.
 */
#include "core/restore/ContentCompare.h"

#include "core/restore/ChunkReader.h"
#include "core/util/UniqueFd.h"
#include "tests/core/TempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tavelin {
namespace {

using test::TempTree;
using Outcome = ContentCompare::Outcome;

constexpr std::size_t kMiB = 1 << 20;

// Bytes that differ from chunk to chunk, so a chunk compared with the wrong one differs.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // i * 7 alone repeats every 256 bytes, so any two power-of-two-sized chunks would hold the
        // same bytes. The i / 4093 term shifts the values by one every 4093 bytes, a count that no
        // such chunk size divides. For example, byte 1 is 7 and byte 4093 is 236.
        s[i] = static_cast<char>((i * 7 + i / 4093) & 0xff);
    }
    return s;
}

UniqueFd openRead(const TempTree& tree, const std::string& relative) {
    return UniqueFd(::open(tree.path(relative).c_str(), O_RDONLY | O_CLOEXEC));
}

struct CompareCase {
    const char* name;
    std::size_t size;
    // What becomes of the second file: a byte changed at this offset, or cut to this size.
    std::optional<std::size_t> flipAt;
    std::optional<std::size_t> cutTo;
    Outcome expected;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << c.name;
}

class ContentCompareTest : public ::testing::TestWithParam<CompareCase> {};

// Small files are read in turn, large ones side by side: both ways find every difference.
TEST_P(ContentCompareTest, FindsWhereTheBytesDiffer) {
    const auto& c = GetParam();
    TempTree tree;
    const std::string bytes = pattern(c.size);
    std::string other = bytes;
    if (c.flipAt) {
        // XOR with 1 changes exactly one byte.
        other[*c.flipAt] = static_cast<char>(other[*c.flipAt] ^ 1);
    }
    if (c.cutTo) {
        other.resize(*c.cutTo);
    }
    tree.write("a", bytes);
    tree.write("b", other);
    const auto a = openRead(tree, "a");
    const auto b = openRead(tree, "b");
    std::int64_t lastProgress = 0;
    // The callback checks that progress never goes backwards, and returns false so the compare
    // keeps going.
    const auto r = ContentCompare::compare(a.get(), b.get(), [&](std::int64_t n) {
        EXPECT_GE(n, lastProgress);
        lastProgress = n;
        return false;
    });
    EXPECT_EQ(r.outcome, c.expected);
    if (c.expected == Outcome::Equal) {
        // Progress counts the bytes read from both files, so an equal compare ends at twice the
        // size; for empty files that is 0.
        EXPECT_EQ(lastProgress, static_cast<std::int64_t>(2 * c.size));
    }
}

// The cut rows keep every remaining byte identical, so only the shorter length can reveal the
// difference.
INSTANTIATE_TEST_SUITE_P(
    Files, ContentCompareTest,
    ::testing::Values(
        CompareCase{"EmptyFiles", 0, {}, {}, Outcome::Equal},
        CompareCase{"SmallEqual", 3 * kMiB + 5, {}, {}, Outcome::Equal},
        CompareCase{"SmallLastByte", 3 * kMiB + 5, 3 * kMiB + 4, {}, Outcome::Differ},
        CompareCase{"LargeEqual", 9 * kMiB + 123, {}, {}, Outcome::Equal},
        CompareCase{"LargeExactChunks", 8 * kMiB, {}, {}, Outcome::Equal},
        CompareCase{"LargeFirstByte", 9 * kMiB + 123, 0, {}, Outcome::Differ},
        CompareCase{"LargeInTheMiddle", 9 * kMiB + 123, 5 * kMiB + 17, {}, Outcome::Differ},
        CompareCase{"LargeLastByte", 9 * kMiB + 123, 9 * kMiB + 122, {}, Outcome::Differ},
        CompareCase{"SecondShorter", 9 * kMiB + 123, {}, 4 * kMiB + 1, Outcome::Differ},
        CompareCase{"SecondEndsOnAChunk", 9 * kMiB + 123, {}, 8 * kMiB, Outcome::Differ}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ContentCompareTest, AStopEndsALargeCompareAtOnce) {
    TempTree tree;
    const std::string bytes = pattern(12 * kMiB);
    tree.write("a", bytes);
    tree.write("b", bytes);
    const auto a = openRead(tree, "a");
    const auto b = openRead(tree, "b");
    int calls = 0;
    const auto r = ContentCompare::compare(a.get(), b.get(), [&](std::int64_t) {
        ++calls;
        return true;
    });
    EXPECT_EQ(r.outcome, Outcome::Stopped);
    // Returning true at the very first report must end the compare with exactly one callback call.
    EXPECT_EQ(calls, 1);
}

TEST(ChunkReaderTest, HandsOutTheFileInOrder) {
    TempTree tree;
    const std::string bytes = pattern(10 * 4096 + 100);
    tree.write("a", bytes);
    const auto fd = openRead(tree, "a");
    // Chunks are 4096 bytes; the third argument bounds how far ahead the reader fills.
    ChunkReader reader(fd.get(), 4096, 3);
    std::string read;
    for (;;) {
        const auto chunk = reader.next();
        ASSERT_GE(chunk.size, 0);
        read.append(chunk.data, static_cast<std::size_t>(chunk.size));
        // A chunk shorter than 4096 bytes is the last one: here it holds 100 bytes.
        if (chunk.size < 4096) {
            break;
        }
    }
    EXPECT_EQ(read, bytes);
    // Past the end nothing more comes.
    EXPECT_EQ(reader.next().size, 0);
}

TEST(ChunkReaderTest, AFailedReadIsHandedOutWithItsError) {
    TempTree tree;
    tree.mkdir("folder");
    const UniqueFd fd(::open(tree.path("folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ChunkReader reader(fd.get(), 4096, 2);
    const auto chunk = reader.next();
    // A failed read comes out as a chunk of size -1 carrying errno; reading from a directory
    // descriptor gives EISDIR.
    EXPECT_EQ(chunk.size, -1);
    EXPECT_EQ(chunk.error, EISDIR);
}

TEST(ChunkReaderTest, LeftEarlyItStopsReading) {
    TempTree tree;
    tree.write("a", pattern(64 * 4096));
    const auto fd = openRead(tree, "a");
    {
        ChunkReader reader(fd.get(), 4096, 2);
        // Destroying the reader while it is blocked waiting for room must still return. The file
        // offset then shows it read at most 3 × 4096 bytes.
        ASSERT_EQ(reader.next().size, 4096);
    } // returns although the reader waits for room
    // It read no further than the chunks it had room for.
    EXPECT_LE(::lseek(fd.get(), 0, SEEK_CUR), 3 * 4096);
}

} // namespace
} // namespace tavelin
