#include "core/copy/AsideName.h"

#include "core/copy/TempName.h"

#include <climits>
#include <gtest/gtest.h>

namespace tavelin {
namespace {

// The original comes back from the aside name, whatever it holds; a temporary, a user's file
// that merely starts like one, and a name too long to fit beside the prefix are not asides.
TEST(AsideNameTest, TheOriginalNameComesBackAndNothingElseIsTakenForAnAside) {
    for (const std::string original : {"report.txt", ".hidden", "a.tvl~", "x", "with space.doc"}) {
        const auto aside = AsideName::make(0x1a2b, 7, original);
        ASSERT_TRUE(aside.has_value()) << original;
        EXPECT_TRUE(aside->starts_with(".tvl~00001a2b00000007."));
        EXPECT_EQ(AsideName::originalOf(*aside), original);
        EXPECT_FALSE(TempName::isTemp(*aside)) << "a stale-temporary sweep must not remove it";
    }
    for (const std::string& other :
         {TempName::make(0x1a2b, 7), std::string(".tvl~00001a2b00000007."),
          std::string(".tvl~00001a2b0000000x.report.txt"), std::string(".tvl~notes.txt"),
          std::string("report.txt"), std::string(".tvl~00001a2b00000007.."),
          std::string(".tvl~00001a2b00000007-report.txt")}) {
        EXPECT_FALSE(AsideName::originalOf(other).has_value()) << other;
    }
    EXPECT_TRUE(AsideName::make(1, 1, std::string(NAME_MAX - 22, 'n')).has_value());
    EXPECT_FALSE(AsideName::make(1, 1, std::string(NAME_MAX - 21, 'n')).has_value());
}

} // namespace
} // namespace tavelin
