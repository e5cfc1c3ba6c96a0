/*
 * Checks ByteRate::typed, which renders a stored bytes-per-second value the way a person would
 * type it. For every positive rate, ByteRate::parse must read that text back to the same number.
 */
#include "core/util/ByteRate.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

struct TypedCase {
    const char* name;
    std::int64_t bytesPerSecond;
    const char* typed;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.name;
}

class ByteRateTypedTest : public ::testing::TestWithParam<TypedCase> {};

// A stored rate is shown as a person would type it, and reads back as the same rate.
TEST_P(ByteRateTypedTest, ShowsARateAsItWouldBeTyped) {
    const auto& c = GetParam();
    EXPECT_EQ(ByteRate::typed(c.bytesPerSecond), c.typed);
    // Zero renders as empty text, which is not read back, so the round trip is checked only for
    // positive rates.
    if (c.bytesPerSecond > 0) {
        EXPECT_EQ(ByteRate::parse(c.typed), c.bytesPerSecond);
    }
}

// In this table a suffix is used only where it divides the rate exactly. 3 << 19 = 1572864 is 1536
// × 1024 but not a whole number of MiB, so it shows as 1536K. 1000 and 1025 divide by neither
// unit, so they stay plain bytes.
INSTANTIATE_TEST_SUITE_P(Rates, ByteRateTypedTest,
                         ::testing::Values(TypedCase{"Mebibytes", 5 << 20, "5M"},
                                           TypedCase{"Kibibytes", 500 << 10, "500K"},
                                           TypedCase{"Gibibytes", std::int64_t{3} << 30, "3G"},
                                           TypedCase{"FractionOfAMebibyte", 3 << 19, "1536K"},
                                           TypedCase{"PlainBytes", 1000, "1000"},
                                           TypedCase{"AKibibyteAndOneByte", 1025, "1025"},
                                           TypedCase{"NoLimit", 0, ""}),
                         [](const ::testing::TestParamInfo<TypedCase>& c) { return c.param.name; });

} // namespace
} // namespace tavelin
