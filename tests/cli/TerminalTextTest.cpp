// Names in terminal columns: wide characters take two, combining marks none, and what escaping
// prints for a control character or a stray byte takes what it shows.
#include "cli/TerminalText.h"

#include "tests/cli/RunCli.h"
#include "tests/core/TempTree.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace tavelin {
namespace {

using cli::TerminalText;

struct WidthCase {
    const char* name;
    std::string text;
    std::size_t columns;   // of the escaped text
    std::size_t shortTo;   // shortened to this many columns…
    std::string shortened; // …gives this
};

void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.name;
}

class TerminalWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(TerminalWidthTest, CountsColumnsAsATerminalShowsThem) {
    const auto& c = GetParam();
    const std::string shown = TerminalText::escape(c.text);
    EXPECT_EQ(TerminalText::width(shown), c.columns);
    const std::string shortened = TerminalText::shorten(shown, c.shortTo);
    EXPECT_EQ(shortened, c.shortened);
    EXPECT_LE(TerminalText::width(shortened), c.shortTo);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalWidthTest,
    ::testing::Values(
        WidthCase{"ascii", "backup", 6, 4, "bac…"},
        WidthCase{"ascii_fits", "backup", 6, 6, "backup"},
        WidthCase{"cjk", "日本語の名前", 12, 12, "日本語の名前"},
        // A wide character never overhangs the limit: one column stays empty instead.
        WidthCase{"cjk_cut_on_a_character", "日本語の名前", 12, 6, "日本…"},
        WidthCase{"cjk_odd_limit", "日本語の名前", 12, 7, "日本語…"},
        WidthCase{"fullwidth_latin", "ＡＢＣ", 6, 5, "ＡＢ…"},
        WidthCase{"hangul_syllables", "한국어", 6, 6, "한국어"},
        // Jamo written one by one make a single syllable on the screen.
        WidthCase{"hangul_jamo", "\u1112\u1161\u11AB", 2, 2, "\u1112\u1161\u11AB"},
        WidthCase{"combining_accents", "cafe\u0301 nai\u0308ve", 10, 10, "cafe\u0301 nai\u0308ve"},
        // The accent stays with its letter when the text is cut after it.
        WidthCase{"combining_kept_when_cut", "cafe\u0301 noir", 9, 5, "cafe\u0301…"},
        WidthCase{"precomposed", "caf\u00e9", 4, 4, "caf\u00e9"},
        WidthCase{"emoji", "\U0001F4BE disk", 7, 4, "\U0001F4BE …"},
        WidthCase{"emoji_cut_before", "a\U0001F4BE", 3, 2, "a…"},
        WidthCase{"zero_width_space_and_joiner", "a\u200Bb\u200Dc", 3, 3, "a\u200Bb\u200Dc"},
        WidthCase{"variation_selector", "\u2764\uFE0F", 1, 1, "\u2764\uFE0F"},
        // Escaped, a stray byte shows as \xff: four columns.
        WidthCase{"stray_byte",
                  "a\xff"
                  "b",
                  6, 6, "a\\xffb"},
        WidthCase{"control_character", "a\x1b[31m", 9, 9, "a\\x1b[31m"},
        WidthCase{"new_line", "a\nb", 4, 4, "a\\nb"},
        WidthCase{"c1_control",
                  "a\xc2\x9b"
                  "b",
                  10, 10, "a\\xc2\\x9bb"},
        WidthCase{"empty", "", 0, 3, ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The text is counted as shown even when given unescaped: a stray byte or a new line never
// makes a column narrower than what gets printed.
TEST(TerminalWidthTest, RawTextCountsAsItsEscapedForm) {
    for (const std::string raw : {"a\xff", "tab\there", "\x1b[2J", "\xe6\x97", "x\xc2\x85"}) {
        EXPECT_EQ(TerminalText::width(raw), TerminalText::width(TerminalText::escape(raw)))
            << TerminalText::escape(raw);
    }
}

// `tasks list` pads each column to its widest entry as the terminal shows it, so the source
// of every row starts in the same column.
TEST(TaskListColumnsTest, WideAndCombiningNamesKeepTheColumnsInLine) {
    test::TempTree tree;
    const std::string db = tree.path("tasks.db");
    for (const char* name : {"日本語の名前", "plain", "cafe\u0301"}) {
        ASSERT_EQ(test::runCli({"tasks", "add", name, "--source", "/s", "--destination", "/d",
                                "--every", "2  hrs", "--db", db})
                      .status,
                  0);
    }
    const auto r = test::runCli({"tasks", "list", "--db", db});
    ASSERT_EQ(r.status, 0) << r.err;
    // The widest name is 12 columns; two blanks separate the columns.
    std::istringstream lines(r.out);
    std::string header, line;
    std::getline(lines, header);
    EXPECT_TRUE(header.starts_with("NAME" + std::string(10, ' ') + "SOURCE")) << r.out;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) {
        rows.push_back(line);
    }
    const std::vector<std::string> starts = {"cafe\u0301" + std::string(10, ' ') + "/s ",
                                             "plain" + std::string(9, ' ') + "/s ",
                                             "日本語の名前" + std::string(2, ' ') + "/s "};
    ASSERT_EQ(rows.size(), starts.size()) << r.out;
    for (const auto& start : starts) {
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                [&](const std::string& row) { return row.starts_with(start); }))
            << "no row starts with '" << start << "' in\n"
            << r.out;
    }
}

} // namespace
} // namespace tavelin
