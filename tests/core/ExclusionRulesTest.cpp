/*
 * Checks ExclusionRules through two tables. In the first, parse turns a ';'-separated pattern list
 * into rules, and excludesPath decides whether a path below the source root is left out, given
 * whether that path is a folder. In the second, patterns that can name no entry must make parse
 * fail, and its message must hold both "invalid exclusion pattern" and a reason. Each table row
 * becomes one gtest case, named after its name field.
 */
#include "core/copy/ExclusionRules.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

// One row of the match table: the pattern list as a user types it, a path relative to the source
// root, whether that entry is a folder, and the verdict expected.
struct ExcludeCase {
    const char* name;
    const char* patterns;
    const char* path; // below the source root
    // Decides the outcome of patterns that end in '/', which match folders only: rows
    // folderOnlyFolder and folderOnlyNotAFile use the same path and differ only here.
    bool folder;
    bool excluded;
};

// Lets gtest print a failing parameter by its row name instead of dumping the struct's bytes.
void PrintTo(const ExcludeCase& c, std::ostream* os) {
    *os << c.name;
}

class ExclusionRulesTest : public ::testing::TestWithParam<ExcludeCase> {};

TEST_P(ExclusionRulesTest, LeavesOutWhatThePatternsName) {
    const auto& c = GetParam();
    const auto rules = ExclusionRules::parse(c.patterns);
    // Every row of this table must parse; ASSERT stops the case on failure, so rules is
    // dereferenced below only when it holds a value.
    ASSERT_TRUE(rules.has_value()) << rules.error().message;
    // The failure message repeats the patterns, the entry kind and the path, so a failing row can
    // be read without looking up its name.
    EXPECT_EQ(rules->excludesPath(c.path, c.folder), c.excluded)
        << "'" << c.patterns << "' on " << (c.folder ? "folder " : "file ") << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExclusionRulesTest,
    ::testing::Values(
        // A pattern without "/" is a name at any depth, file or folder.
        ExcludeCase{"nameAtTop", "*.tmp", "a.tmp", false, true},
        ExcludeCase{"nameDeep", "*.tmp", "x/y/z/a.tmp", false, true},
        ExcludeCase{"nameIsWholeName", "*.tmp", "a.tmp.txt", false, false},
        ExcludeCase{"nameMatchesAFolderToo", "cache", "x/cache", true, true},
        ExcludeCase{"nameNotAnInnerPart", "cache", "cache2", true, false},
        ExcludeCase{"lockFile", "~$*", "docs/~$report.docx", false, true},
        ExcludeCase{"lockFileNotOthers", "~$*", "docs/report.docx", false, false},
        ExcludeCase{"officeLockWithHash", ".~lock.*#", "a/.~lock.report.odt#", false, true},
        ExcludeCase{"questionMarkOneCharacter", "?.bak", "ab.bak", false, false},
        // A trailing "/" is folders only.
        ExcludeCase{"folderOnlyFolder", "node_modules/", "web/node_modules", true, true},
        ExcludeCase{"folderOnlyNotAFile", "node_modules/", "web/node_modules", false, false},
        // An inner "/" anchors the pattern at the source root.
        ExcludeCase{"innerPathAtRoot", "photos/raw/", "photos/raw", true, true},
        ExcludeCase{"innerPathNotDeeper", "photos/raw/", "2024/photos/raw", true, false},
        ExcludeCase{"leadingSlashAnchors", "/build", "build", true, true},
        ExcludeCase{"leadingSlashNotDeeper", "/build", "src/build", true, false},
        ExcludeCase{"starIsOneLevel", "*/cache/", "home/cache", true, true},
        ExcludeCase{"starNeverCrossesSlash", "*/cache/", "a/b/cache", true, false},
        ExcludeCase{"questionNeverCrossesSlash", "a?b", "a/b", false, false},
        ExcludeCase{"doubleStarAnyDepth", "**/cache/", "a/b/c/cache", true, true},
        ExcludeCase{"doubleStarAlsoNoLevel", "**/cache/", "cache", true, true},
        ExcludeCase{"doubleStarWholeLevels", "**/cache/", "a/xcache", true, false},
        ExcludeCase{"doubleStarInside", "docs/**.pdf", "docs/2024/q1/plan.pdf", false, true},
        ExcludeCase{"doubleStarMiddle", "a/**/z.txt", "a/z.txt", false, true},
        ExcludeCase{"doubleStarMiddleDeep", "a/**/z.txt", "a/b/c/z.txt", false, true},
        ExcludeCase{"doubleStarMiddleNotGlued", "a/**/z.txt", "a/bz.txt", false, false},
        ExcludeCase{"everythingBelow", "photos/**", "photos/a/b.jpg", false, true},
        ExcludeCase{"everythingBelowNotItself", "photos/**", "photos", true, false},
        // Case and scripts: as --pattern compares.
        ExcludeCase{"caseOfAsciiLetters", "*.TMP", "x/A.tmp", false, true},
        ExcludeCase{"caseInAnchoredPath", "Photos/RAW/", "photos/raw", true, true},
        ExcludeCase{"caseOfOtherScripts", "\xC3\x84rger/", "\xC3\xA4RGER", true, true},
        ExcludeCase{"greek", "*.\xCE\xA3\xCE\xA4", "x.\xCF\x83\xCF\x84", false, true},
        ExcludeCase{"nonAsciiInPath", "\xE6\x97\xA5\xE6\x9C\xAC/*.tmp",
                    "\xE6\x97\xA5\xE6\x9C\xAC/a.TMP", false, true},
        ExcludeCase{"strayByteOnlyItself", "\xFF*", "\xFE.bin", false, false},
        // The extension rules of --pattern.
        ExcludeCase{"noExtension", "*.", "bin/Makefile", false, true},
        ExcludeCase{"noExtensionNotWithOne", "*.", "notes.txt", false, false},
        ExcludeCase{"dotStarAlsoWithout", "readme.*", "README", false, true},
        ExcludeCase{"everything", "*", "x/anything.at.all", false, true},
        // Several patterns, blanks around each ignored.
        ExcludeCase{"severalSecond", "*.tmp; node_modules/ ;~$*", "~$a.docx", false, true},
        ExcludeCase{"severalNone", "*.tmp;node_modules/;~$*", "a.docx", false, false},
        ExcludeCase{"emptyLeavesNothingOut", " ; ", "a.tmp", false, false}),
    [](const auto& param) { return std::string(param.param.name); });

// One row of patterns that parse must refuse; reason is a fragment that the error message must
// contain.
struct RefusedCase {
    const char* name;
    const char* patterns; // null: one name longer than any path
    const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class ExclusionRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ExclusionRefusedTest, APatternThatCanNeverNameAnEntryIsRefused) {
    const auto& c = GetParam();
    // A null patterns field stands for a single 5000-character name, built here, which parse must
    // refuse as longer than any path.
    const std::string text = c.patterns != nullptr ? c.patterns : std::string(5000, 'a');
    const auto rules = ExclusionRules::parse(text);
    // If parse accepts a row, the pattern text is printed.
    ASSERT_FALSE(rules.has_value()) << text;
    // Both the common prefix and the row's own reason must appear, so the message says what failed
    // and why.
    EXPECT_NE(rules.error().message.find("invalid exclusion pattern"), std::string::npos)
        << rules.error().message;
    EXPECT_NE(rules.error().message.find(c.reason), std::string::npos) << rules.error().message;
}

// The emptyLevel row puts a valid pattern before the bad one, so one bad pattern anywhere refuses
// the whole list.
INSTANTIATE_TEST_SUITE_P(
    Table, ExclusionRefusedTest,
    ::testing::Values(RefusedCase{"emptyLevel", "*.tmp;photos//raw", "between two '/' is empty"},
                      RefusedCase{"onlySlash", "/", "names no file or folder"},
                      RefusedCase{"parentFolder", "../secret", "'..' names no entry"},
                      RefusedCase{"currentFolder", "./build/", "'.' names no entry"},
                      RefusedCase{"backslash", "photos\\raw", "use '/'"},
                      RefusedCase{"tooLong", nullptr, "longer than any path"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace tavelin
