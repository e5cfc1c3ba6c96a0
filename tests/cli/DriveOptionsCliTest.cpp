#include "tests/cli/RunCli.h"
#include "tests/core/TempTree.h"

#include <chrono>
#include <gtest/gtest.h>

namespace tavelin {
namespace {

using test::runCliIn;

// Saved with the task, listed in its JSON in the final style (a boolean, bytes per second) and
// in the text table.
TEST(DriveOptionsCliTest, OnDriveAndWriteRateAreSavedAndListed) {
    test::TempTree tree;
    tree.mkdir("src");
    ASSERT_EQ(runCliIn(tree, {"tasks", "add", "stick", "--source", "@src", "--destination", "@dst",
                              "--every", "15 Min", "--on-drive", "--limit-rate", "5M"})
                  .status,
              0);
    ASSERT_EQ(runCliIn(tree, {"tasks", "add", "plain", "--source", "@src", "--destination", "@dst2",
                              "--every", "15 Min"})
                  .status,
              0);
    const auto json = runCliIn(tree, {"tasks", "list", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"task_name\":\"stick\""), std::string::npos);
    EXPECT_NE(
        json.out.find("\"task_ondrive\":true,\"task_limit_rate\":5242880,\"task_exclude\":\"\"}"),
        std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"task_ondrive\":false,\"task_limit_rate\":0,\"task_exclude\":\"\"}"),
              std::string::npos)
        << json.out;
    // The text table shows both too: the rate in binary units per second, "-" for none.
    const auto text = runCliIn(tree, {"tasks", "list"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("STATUS  ON DRIVE  LIMIT\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  -       yes       5.0 MiB/s\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  -       no        -\n"), std::string::npos) << text.out;

    // Turned off again: no drive runs, no limit.
    ASSERT_EQ(
        runCliIn(tree, {"tasks", "edit", "stick", "--no-on-drive", "--limit-rate", "0"}).status, 0);
    const auto after = runCliIn(tree, {"tasks", "list", "--json"});
    EXPECT_EQ(after.out.find("\"task_ondrive\":true"), std::string::npos) << after.out;
}

// The cap holds for a person's copy too: 1.5 MiB at 1 MiB/s cannot be written in less than
// 1.5 seconds, and what arrives is the whole file.
TEST(DriveOptionsCliTest, CopyWithALimitWritesNoFasterThanTheRate) {
    test::TempTree tree;
    std::string data(3 << 19, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 7 + i / 4096);
    }
    tree.write("src/big.bin", data);
    tree.write("src/small.txt", "small");
    const auto start = std::chrono::steady_clock::now();
    const auto r = runCliIn(tree, {"copy", "@src", "@dst", "--limit-rate", "1M"});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree.read("dst/big.bin"), data);
    EXPECT_EQ(tree.read("dst/small.txt"), "small");
    EXPECT_GE(took, std::chrono::milliseconds(1450));
}

TEST(DriveOptionsCliTest, CopyRefusesARateItCannotRead) {
    test::TempTree tree;
    tree.write("src/a.txt", "a");
    const auto r = runCliIn(tree, {"copy", "@src", "@dst", "--limit-rate", "fast"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--limit-rate takes bytes per second with K, M or G (5M = 5 MiB/s, "
                         "500K), not 'fast'"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(tree.exists("dst"));
}

} // namespace
} // namespace tavelin
