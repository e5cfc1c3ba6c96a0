/*
 * Tests TaskInterval, UpdateRates and LocalDateTime through tables fed to parameterised gtest
 * cases. TaskInterval turns "hh:mm" text into intervals and gives the next run time, both in
 * display form and across the Berlin clock changes, where the interval counts as elapsed time.
 * UpdateRates supplies the list of rate labels, maps each label to an interval and says at which
 * minutes a rate runs. LocalDateTime has a storage form and a display form. fromIso turns text
 * with a UTC offset into an Instant, and ClockChangeTest holds a ZoneGuard so its cases run in
 * Europe/Berlin.
 */
#include "core/tasks/TaskInterval.h"
#include "core/tasks/UpdateRates.h"
#include "tests/core/FakeClock.h"
#include "tests/core/ZoneGuard.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

using test::at;

// Holds an interval, a base time and the expected next run, both times in "dd.mm.yyyy hh:mm:ss"
// display form.
struct NextRunCase {
    const char* interval;
    const char* base;
    const char* next;
};

void PrintTo(const NextRunCase& c, std::ostream* os) {
    *os << c.interval << " after " << c.base;
}

class NextRunTimeTest : public ::testing::TestWithParam<NextRunCase> {};

TEST_P(NextRunTimeTest, AddsMinutesThenHoursKeepingTheSeconds) {
    const auto& c = GetParam();
    const auto interval = TaskInterval::parse(c.interval);
    ASSERT_TRUE(interval.has_value());
    EXPECT_EQ(interval->nextRunTime(at(c.base)).display(), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NextRunTimeTest,
    ::testing::Values(NextRunCase{"00:30", "31.12.2025 23:45:10", "01.01.2026 00:15:10"},
                      NextRunCase{"02:00", "10.03.2026 23:30:00", "11.03.2026 01:30:00"},
                      NextRunCase{"00:15", "10.03.2026 10:02:30", "10.03.2026 10:17:30"},
                      NextRunCase{"00:15", "08.12.2025 21:52:07", "08.12.2025 22:07:07"},
                      NextRunCase{"07:30", "28.02.2028 20:00:59", "29.02.2028 03:30:59"},
                      NextRunCase{"23:59", "29.02.2028 12:00:00", "01.03.2028 11:59:00"},
                      NextRunCase{"01:00", "30.04.2026 23:10:00", "01.05.2026 00:10:00"}));

// "yyyy-mm-ddThh:mm:ss+hh:mm" as an instant: the offset says which of two equal local times.
Instant fromIso(const std::string& text) {
    // Positions are fixed: the date is chars 0–9 and the time chars 11–18. The sign is at 19, the
    // offset hours at 20–21 and the offset minutes at 23–24.
    const auto local = LocalDateTime::parseStorage(text.substr(0, 10) + " " + text.substr(11, 8));
    // For example, "+02:00" gives (2 * 60 + 0) * 60 = 7200 seconds.
    const int offset = (std::stoi(text.substr(20, 2)) * 60 + std::stoi(text.substr(23, 2))) * 60;
    // A '+' offset is subtracted and a '-' offset is added, so the same wall time with different
    // offsets gives different instants.
    return Instant{local->toEpochSeconds() - (text[19] == '-' ? -offset : offset)};
}

struct ClockChangeCase {
    const char* name;
    const char* interval;
    const char* base;
    const char* next;
};

class ClockChangeTest : public ::testing::TestWithParam<ClockChangeCase> {
  protected:
    // Sets the zone for the fixture's lifetime, so every case runs in Berlin time whatever the
    // machine's zone is.
    test::ZoneGuard zone{"Europe/Berlin"};
};

// An interval is elapsed time: a 15-minute task that ran at 02:55 summer time on the autumn
// change day runs again 15 minutes later (02:10 winter time), not 75; on the spring day the
// missing hour is not counted either.
TEST_P(ClockChangeTest, AnIntervalIsElapsedTimeAcrossTheChange) {
    const auto& c = GetParam();
    const auto next = TaskInterval::parse(c.interval)->nextRunTime(fromIso(c.base));
    EXPECT_EQ(next.iso8601(), c.next);
    // Checks both the printed form and the instant, so the right wall time with the wrong offset
    // still fails.
    EXPECT_EQ(next, fromIso(c.next));
}

// For example, in springTwoHours, 01:30+01:00 plus two elapsed hours is 04:30+02:00, because
// 02:00–03:00 does not exist that day.
INSTANTIATE_TEST_SUITE_P(
    Berlin, ClockChangeTest,
    ::testing::Values(ClockChangeCase{"autumnQuarter", "00:15", "2026-10-25T02:55:00+02:00",
                                      "2026-10-25T02:10:00+01:00"},
                      ClockChangeCase{"autumnHour", "01:00", "2026-10-25T02:30:00+02:00",
                                      "2026-10-25T02:30:00+01:00"},
                      ClockChangeCase{"springQuarter", "00:15", "2026-03-29T01:55:00+01:00",
                                      "2026-03-29T03:10:00+02:00"},
                      ClockChangeCase{"springTwoHours", "02:00", "2026-03-29T01:30:00+01:00",
                                      "2026-03-29T04:30:00+02:00"}),
    [](const auto& c) { return std::string(c.param.name); });

struct ParseCase {
    const char* text;
    bool valid;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << "'" << c.text << "'";
}

class IntervalParseTest : public ::testing::TestWithParam<ParseCase> {};

// According to the table, only "hh:mm" with two digits each, hours below 24, minutes below 60 and
// not 00:00 is accepted.
TEST_P(IntervalParseTest, RefusesWhatCannotScheduleATask) {
    EXPECT_EQ(TaskInterval::parse(GetParam().text).has_value(), GetParam().valid)
        << "'" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(Table, IntervalParseTest,
                         ::testing::Values(ParseCase{"00:15", true}, ParseCase{"23:59", true},
                                           ParseCase{"05:00", true}, ParseCase{"00:00", false},
                                           ParseCase{"24:00", false}, ParseCase{"07:60", false},
                                           ParseCase{"7:30", false}, ParseCase{"", false},
                                           ParseCase{"ab:cd", false}, ParseCase{"07-30", false},
                                           ParseCase{" 7:30", false}));

TEST(UpdateRatesTest, TheListHas28RowsInOrder) {
    const auto rows = UpdateRates::updateRates();
    // Index 3 is "1  hrs" with two spaces. Indices 5 to 27 hold 23 daily times, the first being
    // 01:00 and the last 23:00.
    ASSERT_EQ(rows.size(), 28u);
    EXPECT_EQ(rows[0], "No Auto");
    EXPECT_EQ(rows[3], "1  hrs");
    EXPECT_EQ(rows[4], "2  hrs");
    EXPECT_EQ(rows[5], "01:00");
    EXPECT_EQ(rows[27], "23:00");
}

struct RateIntervalCase {
    const char* rate;
    const char* interval;
};

void PrintTo(const RateIntervalCase& c, std::ostream* os) {
    *os << "'" << c.rate << "'";
}

class RateIntervalTest : public ::testing::TestWithParam<RateIntervalCase> {};

TEST_P(RateIntervalTest, GivesTheTaskInterval) {
    EXPECT_EQ(UpdateRates::intervalFor(GetParam().rate), GetParam().interval) << GetParam().rate;
}

// Labels must match exactly: "1 hrs" with one space and "15 min" in lower case give "". A label in
// "hh:mm" shape passes through unchanged, even "ab:cd", while "7:30" gives "".
INSTANTIATE_TEST_SUITE_P(
    Table, RateIntervalTest,
    ::testing::Values(RateIntervalCase{"No Auto", ""}, RateIntervalCase{"15 Min", "00:15"},
                      RateIntervalCase{"30 Min", "00:30"}, RateIntervalCase{"1  hrs", "01:00"},
                      RateIntervalCase{"2  hrs", "02:00"}, RateIntervalCase{"1 hrs", ""},
                      RateIntervalCase{"05:00", "05:00"}, RateIntervalCase{"07:30", "07:30"},
                      RateIntervalCase{"7:30", ""}, RateIntervalCase{"15 min", ""},
                      RateIntervalCase{"ab:cd", "ab:cd"}));

struct RuleCase {
    const char* rate;
    const char* clock;
    bool runs;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << "'" << c.rate << "' at " << c.clock;
}

// Daily times are DailyRunTrigger's (an instant per day), never a match of the clock text.
class UpdateRateRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(UpdateRateRuleTest, RunsTheSelectionAtTheRightMinutes) {
    const auto& c = GetParam();
    EXPECT_EQ(UpdateRates::isRunMinute(c.rate, c.clock), c.runs) << c.rate << " @ " << c.clock;
}

// Minute rates run on multiples of their step: 15 Min at 10:15 and 10:45 but not 10:16. 2 hrs runs
// at 14:00 but not 13:00. Daily times never match here.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateRateRuleTest,
    ::testing::Values(RuleCase{"No Auto", "10:00", false}, RuleCase{"15 Min", "10:15", true},
                      RuleCase{"15 Min", "10:16", false}, RuleCase{"15 Min", "10:45", true},
                      RuleCase{"30 Min", "10:15", false}, RuleCase{"30 Min", "10:30", true},
                      RuleCase{"1  hrs", "13:00", true}, RuleCase{"1  hrs", "13:30", false},
                      RuleCase{"2  hrs", "14:00", true}, RuleCase{"2  hrs", "13:00", false},
                      RuleCase{"1 hrs", "13:00", false}, RuleCase{"07:30", "07:30", false},
                      RuleCase{"07:30", "19:30", false}, RuleCase{"05:00", "05:00", false},
                      RuleCase{"", "10:00", false}));

// The storage form "yyyy-mm-dd hh:mm:ss" sorts as plain text in time order. 29 February is refused
// in 2026 and accepted in the leap year 2028.
TEST(LocalDateTimeTest, StorageFormSortsAndDisplayShowsMidnight) {
    const auto t = *LocalDateTime::parseDisplay("01.01.2026 00:00:00");
    EXPECT_EQ(t.storage(), "2026-01-01 00:00:00");
    EXPECT_EQ(t.display(), "01.01.2026 00:00:00");
    EXPECT_LT(LocalDateTime::parseDisplay("31.12.2025 23:59:59")->storage(), t.storage());
    EXPECT_EQ(LocalDateTime::parseStorage("2026-02-29 10:00:00"), std::nullopt);
    EXPECT_EQ(LocalDateTime::parseDisplay("29.02.2028 10:00:00")->storage(), "2028-02-29 10:00:00");
}

} // namespace
} // namespace tavelin
