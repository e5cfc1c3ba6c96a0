// Local date-times and their plain calendar arithmetic: leap years, century rules, times
// before 1970, and the texts that are refused.
#include "core/util/LocalDateTime.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

struct EpochCase {
    const char* name;
    // The storage form, read by parseStorage and written by storage().
    const char* storage;  // "yyyy-mm-dd hh:mm:ss"
    // Plain calendar arithmetic: no time zone and no leap seconds enter the count.
    std::int64_t seconds; // since 1970-01-01 00:00:00 on the same calendar
};

void PrintTo(const EpochCase& c, std::ostream* os) {
    *os << c.name;
}

class CalendarEpochTest : public ::testing::TestWithParam<EpochCase> {};

// Each row is checked in both directions, parse then toEpochSeconds and fromEpochSeconds then
// storage, so a rounding error on either side shows up.
TEST_P(CalendarEpochTest, ConvertsBothWays) {
    const auto& c = GetParam();
    const auto t = LocalDateTime::parseStorage(c.storage);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->toEpochSeconds(), c.seconds);
    EXPECT_EQ(LocalDateTime::fromEpochSeconds(c.seconds).storage(), c.storage);
}

// Worked row: 1970 to 2000 is 30 years with 7 leap days, giving 10957 days. Adding 31 + 28 days
// reaches 29 February at day 11016. 11016 × 86400 + 43200 = 951825600. The past_32_bits row is
// 2^31, one more than a signed 32-bit count holds, so the result must not be narrowed.
INSTANTIATE_TEST_SUITE_P(
    Table, CalendarEpochTest,
    ::testing::Values(EpochCase{"epoch", "1970-01-01 00:00:00", 0},
                      // The day before 1970 is counted down, not rounded towards zero.
                      EpochCase{"last_second_before_1970", "1969-12-31 23:59:59", -1},
                      EpochCase{"leap_day_of_a_400_year", "2000-02-29 12:00:00", 951825600},
                      // 1900 and 2100 are divisible by 100 and have no 29 February.
                      EpochCase{"no_leap_day_in_1900", "1900-03-01 00:00:00", -2203891200},
                      EpochCase{"no_leap_day_in_2100", "2100-02-28 23:59:59", 4107542399},
                      EpochCase{"past_32_bits", "2038-01-19 03:14:08", 2147483648},
                      EpochCase{"far_back", "1600-01-01 00:00:00", -11676096000}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct AddCase {
    const char* name;
    const char* from;
    std::int64_t minutes;
    const char* to;
};

void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name;
}

class CalendarAddTest : public ::testing::TestWithParam<AddCase> {};

TEST_P(CalendarAddTest, AddsMinutesAcrossDaysMonthsAndYears) {
    const auto& c = GetParam();
    // Every from text is valid, so the optional from parseStorage is dereferenced without a check.
    EXPECT_EQ(LocalDateTime::parseStorage(c.from)->addMinutes(c.minutes).storage(), c.to);
}

// a_leap_year_later adds 366 × 24 × 60 = 527040 minutes, exactly the length of 2024, so only the
// year changes.
INSTANTIATE_TEST_SUITE_P(
    Table, CalendarAddTest,
    ::testing::Values(
        AddCase{"into_a_leap_day", "2024-02-28 23:30:00", 60, "2024-02-29 00:30:00"},
        AddCase{"over_a_missing_leap_day", "2023-02-28 23:30:00", 60, "2023-03-01 00:30:00"},
        AddCase{"into_a_new_year", "2026-12-31 23:59:00", 2, "2027-01-01 00:01:00"},
        AddCase{"backwards_over_a_month", "2026-03-01 00:10:00", -20, "2026-02-28 23:50:00"},
        AddCase{"a_leap_year_later", "2024-01-01 06:00:00", 366 * 24 * 60, "2025-01-01 06:00:00"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CalendarTextTest, ImpossibleDatesAndTimesAreRefused) {
    // The display form is dd.mm.yyyy hh:mm:ss. Each text breaks one rule: 29 February in 2023, 29
    // February in 1900 (divisible by 100 but not by 400), 31 April, day 0, month 13, hour 24,
    // minute 60, second 60.
    for (const char* text : {"29.02.2023 10:00:00", "29.02.1900 10:00:00", "31.04.2026 10:00:00",
                             "00.01.2026 10:00:00", "01.13.2026 10:00:00", "01.01.2026 24:00:00",
                             "01.01.2026 10:60:00", "01.01.2026 10:00:60"}) {
        EXPECT_EQ(LocalDateTime::parseDisplay(text), std::nullopt) << text;
    }
    // 2000 is divisible by 400, so its 29 February is accepted and displayed unchanged.
    EXPECT_EQ(LocalDateTime::parseDisplay("29.02.2000 10:00:00")->display(), "29.02.2000 10:00:00");
}

} // namespace
} // namespace tavelin
