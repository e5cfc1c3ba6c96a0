/*
 * Checks that VersionRecord::parse turns one tab-separated line (kept-at time, modified time with
 * optional nanoseconds, size, version name, original path) into the expected record or into
 * nothing. It also checks that a line written by VersionRecord::line reads back as the same
 * record. Each check compares the strings produced by describe rather than the records themselves,
 * so a failure prints every field of both sides.
 */
#include "core/copy/VersionRecord.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace tavelin {
namespace {

// One table row. The instantiation's name generator turns name into the test's suffix, so each
// name must be unique and made only of letters, digits and underscores.
struct ParseCase {
    const char* name;
    // One record line without its trailing newline, exactly as parse is given it.
    std::string line;
    // Nothing when the line is not a record.
    std::optional<VersionRecord> expected;
};

// Lets gtest print a failing parameter as its name alone instead of dumping the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds an expected record field by field. The modified time takes whole seconds and nanoseconds
// separately, so record(0, 5, 250'000'000, ...) stands for 5.25 s after the epoch, and a negative
// seconds value still pairs with a non-negative nanosecond count.
VersionRecord record(std::int64_t keptAt, std::int64_t modified, long nanoseconds,
                     std::int64_t size, std::string version, std::string original) {
    VersionRecord r;
    r.keptAt = keptAt;
    r.modified = timespec{static_cast<std::time_t>(modified), nanoseconds};
    r.size = size;
    r.version = std::move(version);
    r.original = std::move(original);
    return r;
}

// Flattens a record, or its absence, into one line so EXPECT_EQ shows both sides readably.
// Brackets around the version and the original make empty names and leading or trailing spaces
// visible. A record with size 1234, version v and original o ends in "1234 [v] [o]".
std::string describe(const std::optional<VersionRecord>& r) {
    if (!r) {
        return "not a record";
    }
    // Nanoseconds are printed unpadded, so 250'000'000 shows as ".250000000" and 0 as ".0".
    return std::to_string(r->keptAt) + " " + std::to_string(r->modified.tv_sec) + "." +
           std::to_string(r->modified.tv_nsec) + " " + std::to_string(r->size) + " [" + r->version +
           "] [" + r->original + "]";
}

// A parameterised fixture with no state of its own; ReadsTheLine runs once for each ParseCase.
class VersionRecordParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(VersionRecordParseTest, ReadsTheLine) {
    const auto& c = GetParam();
    // Comparing strings also covers the rejected lines: for those, both sides read "not a record".
    EXPECT_EQ(describe(VersionRecord::parse(c.line)), describe(c.expected));
}

// Accepted lines include times before the epoch and fields past their range. Rejected lines cover:
// four or six fields, a letter in a timestamp, no Z, a space for the T, an eight-digit fraction,
// missing seconds, a size that is not a number, an unknown backslash escape and an empty version
// name.
INSTANTIATE_TEST_SUITE_P(
    Lines, VersionRecordParseTest,
    ::testing::Values(
        ParseCase{"Plain",
                  "2026-12-13T06:20:00Z\t2024-05-01T10:15:00.250000000Z\t1234\t"
                  "sub/a 2024-05-01 121500.txt\tsub/a.txt",
                  record(1'797'142'800, 1'714'558'500, 250'000'000, 1234,
                         "sub/a 2024-05-01 121500.txt", "sub/a.txt")},
        ParseCase{"LeapDayAndEndOfYear", "2024-02-29T23:59:59Z\t1999-12-31T00:00:01Z\t0\tv\to",
                  record(1'709'251'199, 946'598'401, 0, 0, "v", "o")},
        ParseCase{"BeforeTheEpoch", "1969-12-31T23:59:59Z\t1900-01-01T00:00:00Z\t7\tv\to",
                  record(-1, -2'208'988'800, 0, 7, "v", "o")},
        // Out-of-range fields carry over to the next unit, as the C library's timegm does.
        ParseCase{"FieldsPastTheirRangeCarryOver",
                  "2001-13-01T00:00:00Z\t2001-00-32T24:60:60Z\t1\tv\to",
                  record(1'009'843'200, 978'397'260, 0, 1, "v", "o")},
        ParseCase{"EscapedPaths",
                  "2001-01-01T00:00:00Z\t2001-01-01T00:00:00Z\t1\ta\\tb\\\\c\td\\ne",
                  record(978'307'200, 978'307'200, 0, 1, "a\tb\\c", "d\ne")},
        ParseCase{"FourFields", "2001-01-01T00:00:00Z\t2001-01-01T00:00:00Z\t1\tv", std::nullopt},
        ParseCase{"SixFields", "2001-01-01T00:00:00Z\t2001-01-01T00:00:00Z\t1\tv\to\tx",
                  std::nullopt},
        ParseCase{"LetterInTheYear", "20x1-01-01T00:00:00Z\t2001-01-01T00:00:00Z\t1\tv\to",
                  std::nullopt},
        ParseCase{"NoZoneMark", "2001-01-01T00:00:00\t2001-01-01T00:00:00Z\t1\tv\to", std::nullopt},
        ParseCase{"SpaceForTheT", "2001-01-01 00:00:00Z\t2001-01-01T00:00:00Z\t1\tv\to",
                  std::nullopt},
        ParseCase{"ShortNanoseconds",
                  "2001-01-01T00:00:00Z\t2001-01-01T00:00:00.25000000Z\t1\tv\to", std::nullopt},
        ParseCase{"SecondsCutOff", "2001-01-01T00:00Z\t2001-01-01T00:00:00Z\t1\tv\to",
                  std::nullopt},
        ParseCase{"SizeNotANumber", "2001-01-01T00:00:00Z\t2001-01-01T00:00:00Z\tbig\tv\to",
                  std::nullopt},
        ParseCase{"UnknownEscape", "2001-01-01T00:00:00Z\t2001-01-01T00:00:00Z\t1\tv\\x\to",
                  std::nullopt},
        ParseCase{"NoVersionName", "2001-01-01T00:00:00Z\t2001-01-01T00:00:00Z\t1\t\to",
                  std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// Round trip through line() and parse. It uses a negative modified time with 999'999'999 ns, and
// names holding a tab, a backslash and a newline that must survive escaping and unescaping.
TEST(VersionRecordTest, AWrittenLineReadsBackTheSame) {
    const VersionRecord written = record(1'797'142'800, -86'399, 999'999'999, 1 << 20,
                                         "d/a\tb 2001-01-01 120000.txt", "d/a\\b\nc.txt");
    std::string line = written.line();
    // line() ends with a newline that parse is not given, so the test checks for it and drops it
    // before parsing.
    ASSERT_TRUE(line.ends_with('\n'));
    line.pop_back();
    EXPECT_EQ(describe(VersionRecord::parse(line)), describe(written));
}

} // namespace
} // namespace tavelin
