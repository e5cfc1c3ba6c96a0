/*
 * Steps a FakeClock through Berlin time in 30-second ticks and polls `DailyRunTrigger::fires` with
 * a daily time each tick, recording the local ISO 8601 time of every firing. The trigger keeps its
 * own state between polls, so one trigger object lives for the whole walk. Cases cover ordinary
 * days, the spring gap (a missing time runs at the first moment after it), the autumn repeat (the
 * time runs once, at its first occurrence), wall-clock jumps both ways, and a rate that is no
 * daily time.
 */
#include "core/tasks/DailyRunTrigger.h"

#include "tests/core/FakeClock.h"
#include "tests/core/ZoneGuard.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tavelin {
namespace {

using test::at;

// The window watches from `from` for `hours` of elapsed time, asking every 30 seconds; once,
// after `jumpAfterMinutes`, the wall clock is set by `jumpSeconds`. `fires` are the moments
// it copies, as local time with its offset.
struct DailyCase {
    const char* name;
    // Handed unchanged to `fires` on every tick.
    const char* rate;
    // Local time in the form "dd.mm.yyyy hh:mm:ss", read by `at`.
    const char* from;
    int hours;
    int jumpAfterMinutes;
    // Zero means no jump, and `jumpAfterMinutes` is then ignored.
    int jumpSeconds;
    std::vector<std::string> fires;
};

void PrintTo(const DailyCase& c, std::ostream* os) {
    *os << c.name;
}

class DailyRunTriggerTest : public ::testing::TestWithParam<DailyCase> {};

TEST_P(DailyRunTriggerTest, RunsOncePerDayAtItsOccurrence) {
    // Fixes the zone so that the expected offsets (+02:00 summer, +01:00 winter) hold on any host.
    const test::ZoneGuard zone("Europe/Berlin");
    const auto& c = GetParam();
    test::FakeClock clock(at(c.from));
    DailyRunTrigger trigger(clock);
    std::vector<std::string> fired;
    // 120 ticks of 30 seconds per hour; for example, 48 hours gives 5760 polls.
    const int steps = c.hours * 120;
    for (int step = 0; step < steps; ++step) {
        // At step jumpAfterMinutes*2 the clock jumps before that tick's poll, on top of the
        // regular 30 s. In ClockSetAheadOverTheTime, 07:00 plus 20 minutes plus one hour gives
        // 08:20; 07:30 was skipped and not yet run, so it fires at 08:20. In
        // ClockSetBackAfterTheRun, the jump at 07:45 goes back to 06:45, and passing 07:30 again
        // does not fire a second time.
        if (c.jumpSeconds != 0 && step == c.jumpAfterMinutes * 2) {
            clock.advance(c.jumpSeconds);
        }
        // In ClockSetBackADayAfterTheRun the clock returns a day to 06:45 and runs on to 08:00 of
        // the original day. It passes 07:30 twice more, yet only the first firing is kept.
        if (trigger.fires(c.rate)) {
            fired.push_back(clock.instant().iso8601());
        }
        clock.advance(30);
    }
    // Whole-vector equality, so any extra, missing or mistimed firing fails the case.
    EXPECT_EQ(fired, c.fires);
}

// 2026 in Berlin: 29 March 02:00 CET becomes 03:00 CEST; 25 October 03:00 CEST becomes 02:00 CET.
INSTANTIATE_TEST_SUITE_P(
    Berlin, DailyRunTriggerTest,
    ::testing::Values(
        DailyCase{"OrdinaryDays",
                  "07:30",
                  "10.06.2026 00:00:00",
                  48,
                  0,
                  0,
                  {"2026-06-10T07:30:00+02:00", "2026-06-11T07:30:00+02:00"}},
        DailyCase{"SpringMissingHourRunsAtThree",
                  "02:30",
                  "29.03.2026 00:00:00",
                  24,
                  0,
                  0,
                  {"2026-03-29T03:00:00+02:00"}},
        DailyCase{"SpringAfterTheGap",
                  "03:30",
                  "29.03.2026 00:00:00",
                  24,
                  0,
                  0,
                  {"2026-03-29T03:30:00+02:00"}},
        DailyCase{"SpringNextDayAsUsual",
                  "02:30",
                  "29.03.2026 12:00:00",
                  24,
                  0,
                  0,
                  {"2026-03-30T02:30:00+02:00"}},
        DailyCase{"AutumnRepeatedHourOnce",
                  "02:30",
                  "25.10.2026 00:00:00",
                  24,
                  0,
                  0,
                  {"2026-10-25T02:30:00+02:00"}},
        DailyCase{"AutumnBeforeTheRepeat",
                  "01:30",
                  "25.10.2026 00:00:00",
                  24,
                  0,
                  0,
                  {"2026-10-25T01:30:00+02:00"}},
        DailyCase{"AutumnAfterTheRepeat",
                  "03:30",
                  "25.10.2026 00:00:00",
                  24,
                  0,
                  0,
                  {"2026-10-25T03:30:00+01:00"}},
        // Started in the repeated hour, after the first 02:30: that day's run is past.
        DailyCase{"AutumnStartedInTheSecondHour", "02:30", "25.10.2026 02:10:00", 12, 0, 0, {}},
        DailyCase{"ClockSetBackAfterTheRun",
                  "07:30",
                  "10.06.2026 07:00:00",
                  3,
                  45,
                  -3600,
                  {"2026-06-10T07:30:00+02:00"}},
        DailyCase{"ClockSetBackADayAfterTheRun",
                  "07:30",
                  "10.06.2026 07:00:00",
                  25,
                  45,
                  -86400,
                  {"2026-06-10T07:30:00+02:00"}},
        DailyCase{"ClockSetAheadOverTheTime",
                  "07:30",
                  "10.06.2026 07:00:00",
                  2,
                  20,
                  3600,
                  {"2026-06-10T08:20:00+02:00"}},
        DailyCase{"NotADailyTime", "1  hrs", "10.06.2026 00:00:00", 24, 0, 0, {}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace tavelin
