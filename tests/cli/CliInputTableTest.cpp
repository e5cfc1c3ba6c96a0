#include "tests/cli/RunCli.h"
#include "tests/core/TempTree.h"

#include <functional>
#include <gtest/gtest.h>
#include <regex>

namespace tavelin {
namespace {

using test::CliOutput;
using test::TempTree;

constexpr std::int64_t kT = 1'700'000'000;
const std::string kWhen = R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)";

std::string regexQuoted(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Each case: the files it starts from, the command ("@x" is the path of x in the case's
// folder), the exit status, and what standard output and standard error must read. In the
// expected texts "<root>" is the case's folder and "<when>" a date and time.
struct InputCase {
    const char* name;
    std::function<void(TempTree&)> setup;
    std::vector<std::string> args;
    int status;
    const char* out; // a regular expression matching all of standard output
    const char* err; // a regular expression matching all of standard error
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class CliInputTableTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(CliInputTableTest, PrintsWhatTheTableSays) {
    const auto& c = GetParam();
    TempTree tree;
    tree.mkdir("src");
    c.setup(tree);
    const auto r = test::runCliIn(tree, c.args);
    const auto expected = [&](std::string text) {
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"<root>", regexQuoted(tree.root())},
              {"<when>", kWhen}}) {
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
                text.replace(at, from.size(), to);
                at += to.size();
            }
        }
        return std::regex(text);
    };
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(std::regex_match(r.out, expected(c.out))) << "stdout:\n" << r.out;
    EXPECT_TRUE(std::regex_match(r.err, expected(c.err))) << "stderr:\n" << r.err;
}

void oneNewFile(TempTree& tree) {
    tree.write("src/a.bin", std::string(1536, 'a'), kT);
}

void addTask(TempTree& tree, const std::string& every) {
    ASSERT_EQ(test::runCli({"tasks", "add", "T", "--source", tree.path("src"), "--destination",
                            tree.path("dst"), "--every", every},
                           {{"TAVELIN_DB", tree.path("tasks.db")}})
                  .status,
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliInputTableTest,
    ::testing::Values(
        // The summary line
        InputCase{"summaryCountsTheFailed",
                  [](TempTree& tree) {
                      tree.write("src/a.txt", "a", kT);
                      tree.write("src/b.txt", "b", kT);
                      tree.mkdir("dst/b.txt/in-the-way");
                      tree.setMtime("dst/b.txt", kT - 100);
                  },
                  {"copy", "@src", "@dst"},
                  1,
                  "Last run @ <when> -:- 2 Files Scaned -:- 1 Files copied -:- Copy Size = 1 "
                  "Bytes -:- 1 Files failed\n",
                  "<root>/src/b.txt: cannot replace .*\n"},
        InputCase{"sizeInBinaryUnits",
                  oneNewFile,
                  {"copy", "@src", "@dst"},
                  0,
                  "Last run @ <when> -:- 1 Files Scaned -:- 1 Files copied -:- Copy Size = "
                  "1.5 KiB\n",
                  ""},
        InputCase{"sizeInBytesOnRequest",
                  oneNewFile,
                  {"copy", "@src", "@dst", "--bytes"},
                  0,
                  ".* -:- Copy Size = 1536 Bytes\n",
                  ""},
        InputCase{"countSizeInUnits",
                  oneNewFile,
                  {"count", "@src"},
                  0,
                  "Folders: 0\nFiles: 1\nSize: 1.5 KiB\n",
                  ""},
        InputCase{"countJsonOnAMissingSource",
                  [](TempTree&) {},
                  {"count", "@nowhere", "--json"},
                  2,
                  R"(\{"error":"cannot open source folder '<root>/nowhere': .*"\}\n)",
                  "tavelin-cli count: cannot open source folder .*\n"},
        InputCase{"copyJsonOnAMissingSource",
                  [](TempTree&) {},
                  {"copy", "@nowhere", "@dst", "--json"},
                  2,
                  R"(\{"error":".*<root>/nowhere.*"\}\n)",
                  "tavelin-cli copy: .*\n"},
        // Dry runs
        InputCase{"dryRunShowsWhereEachFileLandsAndTheTotal",
                  [](TempTree& tree) {
                      tree.write("src/new.txt", "nn", kT);
                      tree.write("src/same.txt", "s", kT);
                      tree.write("src/sub/deep.txt", std::string(2048, 'd'), kT);
                      tree.write("dst/same.txt", "s", kT);
                  },
                  {"copy", "@src", "@dst", "--subfolders", "--dry-run"},
                  0,
                  "<root>/src/new.txt -> <root>/dst/new.txt\n"
                  "<root>/src/sub/deep.txt -> <root>/dst/sub/deep.txt\n"
                  "Total: 2 files, 2.0 KiB\n",
                  ""},
        InputCase{"dryRunTotalInBytes",
                  oneNewFile,
                  {"copy", "@src", "@dst", "--dry-run", "--bytes"},
                  0,
                  "<root>/src/a.bin -> <root>/dst/a.bin\nTotal: 1 files, 1536 Bytes\n",
                  ""},
        InputCase{"dryRunJsonGivesBothPaths",
                  oneNewFile,
                  {"copy", "@src", "@dst", "--dry-run", "--json"},
                  0,
                  R"(.*"would_copy":\[\{"source":"<root>/src/a\.bin",)"
                  R"("destination":"<root>/dst/a\.bin","bytes":1536\}\],"would_copy_bytes":1536,)"
                  R"("excluded_files":0,"excluded_folders":0\}\n)",
                  ""},
        // Verbose
        InputCase{"verboseListsEachPlacedFileAndKeptVersion",
                  [](TempTree& tree) {
                      tree.write("src/a.txt", "new", kT);
                      tree.write("dst/a.txt", "old", kT - 3600);
                  },
                  {"copy", "@src", "@dst", "-v", "--keep-versions"},
                  0,
                  "kept <root>/dst/a.txt as <root>/dst/\\.tavelin-versions/a [-0-9 ]+\\.txt\n"
                  "<root>/src/a.txt -> <root>/dst/a.txt\n"
                  "Last run @ .*\n",
                  ""},
        InputCase{
            "verboseWithJsonIsAUsageError",
            oneNewFile,
            {"copy", "@src", "@dst", "--verbose", "--json"},
            2,
            "",
            "tavelin-cli copy: --verbose does not go with --json\nTry 'tavelin-cli help copy'\n"},
        // Usage errors: the line at fault and where to read more
        InputCase{"unknownOptionIsOneLine",
                  oneNewFile,
                  {"copy", "@src", "@dst", "--frobnicate"},
                  2,
                  "",
                  "tavelin-cli copy: unknown option '--frobnicate'\nTry 'tavelin-cli help copy'\n"},
        InputCase{"tasksAddWithoutItsOptions",
                  [](TempTree&) {},
                  {"tasks", "add", "T"},
                  2,
                  "",
                  "tavelin-cli tasks add: needs --source, --destination and --every\n"
                  "Try 'tavelin-cli help tasks'\n"},
        InputCase{"unknownCommand",
                  [](TempTree&) {},
                  {"frobnicate"},
                  2,
                  "",
                  "tavelin-cli: unknown command 'frobnicate'\nTry 'tavelin-cli --help'\n"},
        // The destination is the source
        InputCase{"destinationIsTheSource",
                  oneNewFile,
                  {"copy", "@src", "@src"},
                  2,
                  "",
                  "tavelin-cli copy: cannot copy to '<root>/src': destination is the source\n"},
        InputCase{"destinationIsTheSourceSpelledOtherwise",
                  oneNewFile,
                  {"copy", "@src", "@src/../src/"},
                  2,
                  "",
                  ".*destination is the source\n"},
        // Typed paths
        InputCase{"uriDestinationIsNotAFolderName",
                  oneNewFile,
                  {"copy", "@src", "http://host/x", "--typed-destination"},
                  2,
                  "",
                  "tavelin-cli copy: cannot copy to 'http://host/x': http:// cannot be mounted; "
                  ".*\n"},
        // Taken as typed without the switch: without a way to mount it, the run says so.
        InputCase{"uriDestinationWithoutTheSwitch",
                  oneNewFile,
                  {"copy", "@src", "smb://nas/docs"},
                  2,
                  "",
                  "tavelin-cli copy: network share //nas/docs is not mounted\n"},
        InputCase{"passwordInAUriIsNeverRepeated",
                  oneNewFile,
                  {"copy", "@src", "sftp://bob:hunter2@host/x"},
                  2,
                  "",
                  "tavelin-cli copy: cannot copy to a sftp:// address with a password in it; "
                  "put the login in a credentials file or let the login dialog ask for it\n"},
        InputCase{"credentialsWithoutATypedDestination",
                  oneNewFile,
                  {"copy", "@src", "@dst", "--credentials", "@src/a.txt"},
                  2,
                  "",
                  "tavelin-cli copy: --credentials goes with a typed network destination "
                  "\\(--typed-destination or a URI\\)\n"},
        InputCase{"relativeTypedDestination",
                  oneNewFile,
                  {"copy", "@src", "backup", "--typed-destination"},
                  2,
                  "",
                  "tavelin-cli copy: cannot copy to 'backup': neither a network path nor a full "
                  "folder path; type a network path .*\n"},
        InputCase{"relativeTypedDestinationOfATask",
                  oneNewFile,
                  {"tasks", "add", "T", "--source", "@src", "--destination", "backup",
                   "--typed-destination", "--every", "15 Min"},
                  2,
                  "",
                  "tavelin-cli tasks add: cannot copy to 'backup': neither a network path .*\n"},
        // Tasks
        InputCase{
            "everyInAnySpacingAndCase",
            [](TempTree& tree) { addTask(tree, "15min"); },
            {"tasks", "list"},
            0,
            "NAME +SOURCE +DESTINATION +EVERY +LAST TIME +NEXT TIME +STATUS +ON DRIVE +LIMIT\n"
            "T +<root>/src +<root>/dst +15 Min +- +<when> +- +no +-\n",
            ""},
        InputCase{"everyOtherIntervalReadsAsSuch",
                  [](TempTree& tree) { addTask(tree, "7:30"); },
                  {"tasks", "list"},
                  0,
                  ".*\nT +<root>/src +<root>/dst +every 07:30 +- +<when> +- +no +-\n",
                  ""},
        InputCase{"lastTimeOnceRun",
                  [](TempTree& tree) {
                      addTask(tree, "2 Hrs");
                      ASSERT_EQ(test::runCli({"tasks", "run", "T"},
                                             {{"TAVELIN_DB", tree.path("tasks.db")}})
                                    .status,
                                0);
                  },
                  {"tasks", "list"},
                  0,
                  ".*\nT +<root>/src +<root>/dst +2  hrs +<when> +<when> +OK +no +-\n",
                  ""},
        InputCase{
            "everyRefusedListsTheValues",
            [](TempTree&) {},
            {"tasks", "add", "T", "--source", "@src", "--destination", "@dst", "--every", "1 hour"},
            2,
            "",
            "tavelin-cli tasks add: Please enter or select the update interval! --every takes \"15 "
            "Min\", \"30 Min\", \"1  hrs\", \"2  "
            "hrs\" .* hh:mm \\(\"07:30\"\\), not '1 hour'\n"},
        InputCase{
            "addWarnsOfAMissingSource",
            [](TempTree&) {},
            {"tasks", "add", "T", "--source", "@gone", "--destination", "@dst", "--every", "1 hrs"},
            0,
            "Task 'T' saved; next run <when>\n",
            "tavelin-cli tasks add: warning: the source folder '<root>/gone' does not "
            "exist now; .*\n"},
        InputCase{
            "tasksRunVerboseAndBytes",
            [](TempTree& tree) {
                oneNewFile(tree);
                addTask(tree, "30 min");
            },
            {"tasks", "run", "T", "-v", "--bytes"},
            0,
            "<root>/src/a.bin -> <root>/dst/a.bin\n"
            "T -:- OK -:- Last run @ <when> -:- 1 Files Scaned -:- 1 Files copied -:- Copy "
            "Size = 1536 Bytes\n",
            "",
        }),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tavelin
