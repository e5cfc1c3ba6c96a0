/*
 * Checks both directions of WriteRate. parse turns typed rate text into bytes per second in binary
 * units, or refuses it with a message that quotes the text. text renders a byte rate for display.
 * Each table row gives either the expected byte count or -1 for a text that must be refused.
 */
#include "cli/WriteRate.h"

#include <gtest/gtest.h>

namespace tavelin::cli {
namespace {

struct RateCase {
    const char* name;
    const char* text;
    // Every accepted rate is zero or more, so -1 can only mean a refusal.
    std::int64_t bytesPerSecond; // -1: refused
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteRateTest : public ::testing::TestWithParam<RateCase> {};

// Units are binary, as sizes are shown: 5M is 5 MiB a second.
TEST_P(WriteRateTest, ReadsARateInBinaryUnits) {
    const auto& c = GetParam();
    const auto rate = WriteRate::parse(c.text);
    if (c.bytesPerSecond < 0) {
        ASSERT_FALSE(rate.has_value()) << *rate;
        // The refusal must quote the whole input: for "5MB" the message must contain "not '5MB'".
        EXPECT_NE(rate.error().message.find(std::string("not '") + c.text + "'"), std::string::npos)
            << rate.error().message;
    } else {
        ASSERT_TRUE(rate.has_value()) << rate.error().message;
        EXPECT_EQ(*rate, c.bytesPerSecond);
    }
}

// Worked rows: 1.5M is 1.5 × 1048576 = 1572864, which is 3 << 19. "0" is accepted as zero, and
// text shows zero as "none". "0.1" is refused because it comes to less than one byte. "1.M" is
// refused because a point must be followed by digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, WriteRateTest,
    ::testing::Values(
        RateCase{"Mebibytes", "5M", 5 << 20}, RateCase{"KibibytesLowerCase", "500k", 500 << 10},
        RateCase{"Gibibytes", "1G", std::int64_t{1} << 30}, RateCase{"Fraction", "1.5M", 3 << 19},
        RateCase{"PlainBytes", "65536", 65536}, RateCase{"ZeroIsNoLimit", "0", 0},
        RateCase{"Empty", "", -1}, RateCase{"UnitOnly", "M", -1}, RateCase{"Negative", "-5M", -1},
        RateCase{"UnknownUnit", "5X", -1}, RateCase{"TrailingText", "5MB", -1},
        RateCase{"PointWithoutDigits", "1.M", -1}, RateCase{"LessThanAByte", "0.1", -1},
        RateCase{"Huge", "99999999999999999999G", -1}),
    [](const ::testing::TestParamInfo<RateCase>& c) { return c.param.name; });

TEST(WriteRateTextTest, ShowsTheRateAsSizesAreShown) {
    // 5 << 20 is 5242880. By default it is shown with one decimal in MiB/s; with the second
    // argument true it is shown as the exact byte count.
    EXPECT_EQ(WriteRate::text(5 << 20), "5.0 MiB/s");
    EXPECT_EQ(WriteRate::text(5 << 20, true), "5242880 Bytes/s");
    EXPECT_EQ(WriteRate::text(0), "none");
}

} // namespace
} // namespace tavelin::cli
