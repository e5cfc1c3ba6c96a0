// The --json writer: each kind of value in its one form, so tools read it without guessing.
#include "cli/JsonObject.h"

#include "tests/core/ZoneGuard.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

namespace tavelin {
namespace {

using cli::JsonObject;

// One case of the JSON writer: a call sequence on a fresh JsonObject and the exact text it must
// produce.
struct ValueCase {
    const char* name;
    std::function<void(JsonObject&)> write;
    std::string expected;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(JsonValueTest, WritesEachKindInItsOneForm) {
    // Berlin: a winter instant has +01:00, a summer one +02:00.
    const test::ZoneGuard zone("Europe/Berlin");
    // The zone guard set above gives local times their Berlin offsets, and the expected times
    // depend on it.
    std::ostringstream out;
    {
        // The writer is destroyed before out is read, so whatever it writes when it goes out of
        // scope is in the compared text; the "empty" case shows that this text alone is "{}".
        JsonObject json(out);
        GetParam().write(json);
    }
    EXPECT_EQ(out.str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonValueTest,
    ::testing::Values(
        ValueCase{"true_and_false", [](JsonObject& j) { j.boolean("a", true).boolean("b", false); },
                  R"({"a":true,"b":false})"},
        ValueCase{"numbers_beyond_32_bits",
                  [](JsonObject& j) {
                      // 5 << 32 = 21474836480 and the lowest 64-bit value both print in full, so
                      // no 32-bit step or floating point takes place, and a size_t prints like any
                      // other number.
                      j.number("big", std::int64_t{5} << 32)
                          .number("low", std::numeric_limits<std::int64_t>::min())
                          .number("count", std::size_t{3});
                  },
                  R"({"big":21474836480,"low":-9223372036854775808,"count":3})"},
        ValueCase{"text_escaped_and_stray_byte",
                  [](JsonObject& j) {
                      j.text("name", "a\"b\\c\n\x01"
                                     "d\xff");
                  },
                  R"({"name":"a\"b\\c\n\u0001d\udcff"})"},
        ValueCase{"winter_time_with_its_offset",
                  [](JsonObject& j) { j.time("at", Instant{1768464300}); },
                  R"({"at":"2026-01-15T09:05:00+01:00"})"},
        ValueCase{"summer_time_with_its_offset",
                  [](JsonObject& j) { j.time("at", Instant{1784106300}); },
                  R"({"at":"2026-07-15T11:05:00+02:00"})"},
        ValueCase{"no_time_is_null", [](JsonObject& j) { j.time("at", std::nullopt); },
                  R"({"at":null})"},
        ValueCase{"failures_as_path_and_error",
                  [](JsonObject& j) {
                      // Each failure becomes an object with "path" and "error", in the order
                      // given.
                      j.failures("errors", {FileFailure{"/s/a", "cannot read '/s/a': denied"}});
                  },
                  R"({"errors":[{"path":"/s/a","error":"cannot read '/s/a': denied"}]})"},
        ValueCase{"empty", [](JsonObject&) {}, "{}"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
