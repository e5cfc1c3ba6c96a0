#include "core/copy/CaseClashes.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

struct ClashCase {
    const char* name;
    std::vector<std::string> names;
    std::vector<std::string> found; // "name~other" for each clash, in the order given
};

void PrintTo(const ClashCase& c, std::ostream* os) {
    *os << c.name;
}

class CaseClashesTest : public ::testing::TestWithParam<ClashCase> {};

// Every member of a group that differs only in case is found, each naming another member
// (the first in byte order, so the same on every run whatever order the folder lists them).
TEST_P(CaseClashesTest, NamesThatDifferOnlyInCaseAreAllFound) {
    const auto& c = GetParam();
    std::vector<std::string> found;
    for (const auto& clash : CaseClashes::find(c.names)) {
        found.push_back(c.names[clash.index] + "~" + clash.other);
    }
    EXPECT_EQ(found, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaseClashesTest,
    ::testing::Values(ClashCase{"none", {"a.txt", "b.txt", "a.txt.bak"}, {}},
                      ClashCase{"pair", {"a.txt", "ok", "A.txt"}, {"a.txt~A.txt", "A.txt~a.txt"}},
                      ClashCase{"three",
                                {"readme", "README", "ReadMe"},
                                {"readme~README", "README~ReadMe", "ReadMe~README"}},
                      ClashCase{"beyondAscii",
                                {"Ärger.txt", "ärger.txt"},
                                {"Ärger.txt~ärger.txt", "ärger.txt~Ärger.txt"}},
                      ClashCase{"strayBytesOnlyEqualThemselves",
                                {"a\xff", "A\xff", "a\xfe"},
                                {"a\xff~A\xff", "A\xff~a\xff"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
