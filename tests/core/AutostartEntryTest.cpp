/*
 * Checks two things about AutostartEntry. First, given a config folder, it writes Tavelin.desktop
 * under its autostart folder with owner-only permissions, and removes it again. Second, execValue
 * quotes a program path for the Exec line. The quoting table pins which characters force quotes
 * and how each is escaped.
 */
#include "core/shell/AutostartEntry.h"

#include "tests/core/TempTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tavelin {
namespace {

TEST(AutostartEntryTest, WritesAndRemovesTheDesktopEntry) {
    test::TempTree tree;
    const AutostartEntry entry(tree.path("config"));
    ASSERT_TRUE(entry.add("/opt/tavelin/bin/tavelin").has_value());
    const std::string text = tree.read("config/autostart/Tavelin.desktop");
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nName=Tavelin\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=/opt/tavelin/bin/tavelin\n"), std::string::npos);
    // The autostart folder holds only the entry, so no temporary file is left behind by the write.
    EXPECT_EQ(tree.list("config/autostart"), "Tavelin.desktop");
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("config/autostart/Tavelin.desktop").c_str(), &st), 0);
    // Masking with 07777 drops the file-type bits, so the entry must have exactly owner read and
    // write.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(entry.remove().has_value());
    EXPECT_FALSE(entry.exists());
    // Removing an entry that no longer exists still succeeds.
    EXPECT_TRUE(entry.remove().has_value()); // already gone is fine
}

struct ExecCase {
    const char* path;
    const char* exec;
};

void PrintTo(const ExecCase& c, std::ostream* os) {
    *os << c.path;
}

class ExecQuotingTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecQuotingTest, QuotesAsTheDesktopEntryFormatRequires) {
    EXPECT_EQ(AutostartEntry::execValue(GetParam().path), GetParam().exec);
}

// From the table: a space forces double quotes. A percent sign is doubled but not quoted. A dollar
// sign or a double quote forces quotes and gets a backslash that is itself doubled, so the written
// value holds two backslashes before $ or ".
INSTANTIATE_TEST_SUITE_P(
    Table, ExecQuotingTest,
    ::testing::Values(ExecCase{"/usr/bin/tavelin", "/usr/bin/tavelin"},
                      ExecCase{"/home/bob/My Apps/tavelin", "\"/home/bob/My Apps/tavelin\""},
                      ExecCase{"/opt/100%/tavelin", "/opt/100%%/tavelin"},
                      ExecCase{"/opt/a$b/tavelin", "\"/opt/a\\\\$b/tavelin\""},
                      ExecCase{"/opt/say \"hi\"/t", "\"/opt/say \\\\\"hi\\\\\"/t\""}));

} // namespace
} // namespace tavelin
