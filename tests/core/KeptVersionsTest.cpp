#include "core/copy/KeptVersions.h"

#include "core/copy/CopyEngine.h"
#include "core/copy/FileOps.h"
#include "tests/core/CopyOnce.h"
#include "tests/core/FakeVolumes.h"
#include "tests/core/TempTree.h"

#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavelin {
namespace {

using test::TempTree;

constexpr std::int64_t kOld = 1'700'000'000;
constexpr std::int64_t kNew = kOld + 3600;

std::string stamp(std::int64_t t) {
    return KeptVersions::versionName("", static_cast<std::time_t>(t)).substr(1);
}

// File operations whose clock runs ahead, for pruning.
class LaterOps final : public FileOps {
  public:
    explicit LaterOps(std::int64_t ahead) : ahead_(ahead) {}
    std::int64_t now() override { return FileOps::now() + ahead_; }

  private:
    std::int64_t ahead_;
};

struct VersionCase {
    const char* name;
    std::function<void(TempTree&)> setup;
    bool keep;
    int days;
    std::int64_t clockAhead;
    std::function<void(const TempTree&)> check;
    const char* failure = nullptr; // the reason every failure of the run gives, if any
};

mode_t modeOf(const TempTree& tree, const std::string& relative) {
    struct stat st {};
    return ::lstat(tree.path(relative).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The lines of the record, without the kept time (which is now).
std::string recordWithoutKeptTime(const TempTree& tree) {
    std::string all = tree.read("dst/.tavelin-versions/.tavelin-record");
    std::string out;
    for (std::size_t start = 0; start < all.size();) {
        const auto end = all.find('\n', start);
        const auto line = all.substr(start, end - start);
        out += line.substr(line.find('\t') + 1) + "\n";
        start = end == std::string::npos ? all.size() : end + 1;
    }
    return out;
}

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.name;
}

class KeptVersionsTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(KeptVersionsTest, AReplacedFileIsKeptOnlyWhenAsked) {
    const auto& c = GetParam();
    TempTree tree;
    c.setup(tree);
    LaterOps ops(c.clockAhead);
    const auto r =
        test::copyOnce({tree.path("src"), tree.path("dst"), "*", true, false, c.keep, c.days}, ops);
    ASSERT_TRUE(r.has_value());
    if (c.failure == nullptr) {
        EXPECT_TRUE(r->succeeded()) << (r->failures.empty() ? "" : r->failures[0].reason);
    } else {
        ASSERT_FALSE(r->failures.empty());
        for (const auto& f : r->failures) {
            EXPECT_NE(f.reason.find(c.failure), std::string::npos) << f.reason;
        }
    }
    c.check(tree);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptVersionsTest,
    ::testing::Values(
        VersionCase{"keptWithItsTimeAndMode",
                    [](TempTree& tree) {
                        tree.write("src/report.txt", "new", kNew);
                        tree.write("dst/report.txt", "old", kOld);
                        ::chmod(tree.path("dst/report.txt").c_str(), 0640);
                    },
                    true, 0, 0,
                    [](const TempTree& tree) {
                        const std::string kept = ".tavelin-versions/report " + stamp(kOld) + ".txt";
                        EXPECT_EQ(tree.read("dst/report.txt"), "new");
                        EXPECT_EQ(tree.read("dst/" + kept), "old");
                        EXPECT_EQ(tree.mtime("dst/" + kept), kOld);
                        struct stat st {};
                        ::stat(tree.path("dst/" + kept).c_str(), &st);
                        EXPECT_EQ(st.st_mode & 0777, 0640u);
                        // Its record: modification time, size, where it lies, what it was.
                        EXPECT_EQ(recordWithoutKeptTime(tree),
                                  "2023-11-14T22:13:20.000000000Z\t3\treport " + stamp(kOld) +
                                      ".txt\treport.txt\n");
                    }},
        VersionCase{"offByDefault",
                    [](TempTree& tree) {
                        tree.write("src/report.txt", "new", kNew);
                        tree.write("dst/report.txt", "old", kOld);
                    },
                    false, 0, 0,
                    [](const TempTree& tree) { EXPECT_EQ(tree.list("dst"), "report.txt"); }},
        VersionCase{
            "aNameAlreadyTakenGetsACounter",
            [](TempTree& tree) {
                tree.write("src/report.txt", "new", kNew);
                tree.write("dst/report.txt", "old", kOld);
                // Kept before from another version of the same second.
                tree.write("dst/.tavelin-versions/report " + stamp(kOld) + ".txt", "older", kOld);
            },
            true, 0, 0,
            [](const TempTree& tree) {
                EXPECT_EQ(tree.read("dst/.tavelin-versions/report " + stamp(kOld) + ".txt"),
                          "older");
                EXPECT_EQ(tree.read("dst/.tavelin-versions/report " + stamp(kOld) + " (2).txt"),
                          "old");
            }},
        VersionCase{"aNameWithoutAnExtensionInASubFolder",
                    [](TempTree& tree) {
                        tree.write("src/sub/Makefile", "new", kNew);
                        tree.write("dst/sub/Makefile", "old", kOld);
                    },
                    true, 0, 0,
                    [](const TempTree& tree) {
                        EXPECT_EQ(tree.read("dst/.tavelin-versions/sub/Makefile " + stamp(kOld)),
                                  "old");
                    }},
        VersionCase{"prunedWhenKeptLongerThanAsked",
                    [](TempTree& tree) {
                        tree.write("src/report.txt", "new", kNew);
                        tree.write("dst/report.txt", "old", kOld);
                        tree.write("dst/.tavelin-versions/sub/a 2020-01-01 000000.txt", "a", kOld);
                    },
                    true, 7, 8 * 86400, // the clock eight days ahead
                    [](const TempTree& tree) {
                        // The old one by its change time; the one kept now stays.
                        EXPECT_EQ(tree.list("dst/.tavelin-versions"),
                                  ".tavelin-record report " + stamp(kOld) + ".txt");
                        EXPECT_EQ(tree.read("dst/report.txt"), "new");
                    }},
        VersionCase{"prunedByTheRecordedKeptTime",
                    [](TempTree& tree) {
                        tree.write("src/report.txt", "new", kNew);
                        tree.write("dst/report.txt", "old", kOld);
                        // Recorded as kept long ago, though its change time is now.
                        tree.write("dst/.tavelin-versions/a 2020-01-01 000000.txt", "a", kOld);
                        tree.write("dst/.tavelin-versions/.tavelin-record",
                                   "2020-01-01T00:00:00Z\t2020-01-01T00:00:00.000000000Z\t1\t"
                                   "a 2020-01-01 000000.txt\ta.txt\n");
                    },
                    true, 7, 0,
                    [](const TempTree& tree) {
                        EXPECT_EQ(tree.list("dst/.tavelin-versions"),
                                  ".tavelin-record report " + stamp(kOld) + ".txt");
                        // The line of the removed version went with it.
                        EXPECT_EQ(recordWithoutKeptTime(tree).find("a.txt"), std::string::npos);
                    }},
        VersionCase{"aFileThatIsNoVersionIsNeverPruned",
                    [](TempTree& tree) {
                        tree.write("src/report.txt", "new", kNew);
                        tree.write("dst/.tavelin-versions/notes.txt", "mine", kOld);
                    },
                    true, 7, 8 * 86400,
                    [](const TempTree& tree) {
                        EXPECT_EQ(tree.read("dst/.tavelin-versions/notes.txt"), "mine");
                    }},
        VersionCase{"versionFoldersHaveTheBitsOfTheFolderTheyMirror",
                    [](TempTree& tree) {
                        tree.write("src/private/a.txt", "new", kNew);
                        tree.write("dst/private/a.txt", "old", kOld);
                        ::chmod(tree.path("dst/private").c_str(), 0700);
                        ::chmod(tree.path("dst").c_str(), 0750);
                    },
                    true, 0, 0,
                    [](const TempTree& tree) {
                        EXPECT_EQ(modeOf(tree, "dst/.tavelin-versions"), 0750u);
                        EXPECT_EQ(modeOf(tree, "dst/.tavelin-versions/private"), 0700u);
                    }},
        VersionCase{"aNameTooLongForAStampIsShortened",
                    [](TempTree& tree) {
                        // 246 bytes: two-byte letters up to the extension.
                        std::string stem;
                        for (int i = 0; i < 121; ++i) {
                            stem += "\xc3\xa9";
                        }
                        tree.write("src/" + stem + ".txt", "new", kNew);
                        tree.write("dst/" + stem + ".txt", "old", kOld);
                    },
                    true, 0, 0,
                    [](const TempTree& tree) {
                        std::string stem;
                        for (int i = 0; i < 116; ++i) {
                            stem += "\xc3\xa9";
                        }
                        EXPECT_EQ(
                            tree.read("dst/.tavelin-versions/" + stem + " " + stamp(kOld) + ".txt"),
                            "old");
                    }},
        VersionCase{"notPrunedWithinTheDays",
                    [](TempTree& tree) {
                        tree.write("src/report.txt", "new", kNew);
                        tree.write("dst/report.txt", "old", kOld);
                    },
                    true, 7, 6 * 86400,
                    [](const TempTree& tree) {
                        EXPECT_EQ(tree.list("dst/.tavelin-versions"),
                                  ".tavelin-record report " + stamp(kOld) + ".txt");
                    }},
        VersionCase{"aSourceFolderThatFoldsToTheVersionsFolderIsNotCopiedIntoIt",
                    [](TempTree& tree) {
                        tree.write("src/report.txt", "new", kNew);
                        tree.write("src/.Tavelin-Versions/a 2020-01-01 000000.txt", "x", kOld);
                        tree.write("src/.tavelin-versions/b 2020-01-01 000000.txt", "x", kOld);
                    },
                    true, 7, 30 * 86400,
                    [](const TempTree& tree) { EXPECT_EQ(tree.list("dst"), "report.txt"); },
                    "name clashes with the versions folder"},
        VersionCase{"aVersionsFolderDeeperInTheSourceIsCopiedAsAnyFolder",
                    [](TempTree& tree) {
                        tree.write("src/sub/.tavelin-versions/b 2020-01-01 000000.txt", "x", kOld);
                    },
                    true, 7, 30 * 86400,
                    [](const TempTree& tree) {
                        EXPECT_EQ(tree.read("dst/sub/.tavelin-versions/b 2020-01-01 000000.txt"),
                                  "x");
                    }},
        // A link where the versions folders go is never followed: the files below fail and
        // the destination file stays as it is.
        VersionCase{"theVersionsFolderIsALink",
                    [](TempTree& tree) {
                        tree.write("src/report.txt", "new", kNew);
                        tree.write("dst/report.txt", "old", kOld);
                        tree.mkdir("elsewhere");
                        ::symlink(tree.path("elsewhere").c_str(),
                                  tree.path("dst/.tavelin-versions").c_str());
                    },
                    true, 0, 0,
                    [](const TempTree& tree) {
                        EXPECT_EQ(tree.read("dst/report.txt"), "old");
                        EXPECT_EQ(tree.list("elsewhere"), "");
                    },
                    "versions folder is a symbolic link"},
        VersionCase{"aVersionsSubFolderIsALink",
                    [](TempTree& tree) {
                        tree.write("src/a/b/report.txt", "new", kNew);
                        tree.write("dst/a/b/report.txt", "old", kOld);
                        tree.mkdir("elsewhere");
                        tree.mkdir("dst/.tavelin-versions");
                        ::symlink(tree.path("elsewhere").c_str(),
                                  tree.path("dst/.tavelin-versions/a").c_str());
                    },
                    true, 0, 0,
                    [](const TempTree& tree) {
                        EXPECT_EQ(tree.read("dst/a/b/report.txt"), "old");
                        EXPECT_EQ(tree.list("elsewhere"), "");
                    },
                    "versions folder is a symbolic link"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The old file gets its second name before the new one takes its place: a kill in between
// leaves the old file in place and kept.
class DiesBeforePlacing final : public FileOps {
  public:
    int place(int, const char*, const char*, bool) override { ::_exit(0); }
    int exchange(int, const char*, const char*) override { ::_exit(0); }
};

TEST(KeptVersionsSafetyTest, AKillBetweenKeepingAndPlacingLosesNothing) {
    TempTree tree;
    tree.write("src/report.txt", "new", kNew);
    tree.write("dst/report.txt", "old", kOld);
    const pid_t child = ::fork();
    if (child == 0) {
        DiesBeforePlacing ops;
        test::copyOnce({tree.path("src"), tree.path("dst"), "*", false, false, true, 0}, ops);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(tree.read("dst/report.txt"), "old");
    EXPECT_EQ(tree.read("dst/.tavelin-versions/report " + stamp(kOld) + ".txt"), "old");
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

struct NameCase {
    const char* name;
    std::string original;
    int counter;
    std::string expected; // with @ for the time stamp
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class VersionNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(VersionNameTest, KeepsStampCounterAndExtensionWithinNameMax) {
    const auto& c = GetParam();
    std::string expected = c.expected;
    expected.replace(expected.find('@'), 1, stamp(kOld));
    const std::string name = KeptVersions::versionName(c.original, kOld, c.counter);
    EXPECT_EQ(name, expected);
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(KeptVersions::isVersionName(name));
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionNameTest,
    ::testing::Values(NameCase{"plain", "report.txt", 1, "report @.txt"},
                      NameCase{"counter", "report.txt", 3, "report @ (3).txt"},
                      NameCase{"hiddenHasNoExtension", ".bashrc", 1, ".bashrc @"},
                      NameCase{"longAsciiStem", std::string(251, 'a') + ".txt", 2,
                               std::string(255 - 18 - 4 - 4, 'a') + " @ (2).txt"},
                      // A three-byte letter is never cut in two.
                      NameCase{"cutOnACharacter", repeat("\xe2\x82\xac", 84) + ".c", 1,
                               repeat("\xe2\x82\xac", 78) + " @.c"},
                      NameCase{"hugeExtensionCountsAsStem", "a." + std::string(252, 'x'), 1,
                               "a." + std::string(255 - 18 - 2, 'x') + " @"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
