#include "core/tasks/TaskFileSchema.h"
#include "core/tasks/TaskStore.h"
#include "tests/core/FakeClock.h"
#include "tests/core/TempTree.h"
#include "tests/core/ZoneGuard.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace tavelin {
namespace {

std::string query(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(s, 0);
            out += (out.empty() ? "" : "|") +
                   std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
}

struct LadderCase {
    const char* name;
    const char* file;
    bool hasHistory;
    bool nightPaused = false; // paused by the build that wrote it
};

void PrintTo(const LadderCase& c, std::ostream* os) {
    *os << c.name;
}

class SchemaLadderTest : public ::testing::TestWithParam<LadderCase> {
  protected:
    test::TempTree tree;
    test::ZoneGuard zone{"Europe/Berlin"};
};

// Every file an earlier build wrote comes up the whole ladder: each task and run is kept, and
// each local time becomes the instant it meant where it was written (summer +02:00, winter
// +01:00).
TEST_P(SchemaLadderTest, AnEarlierFileComesUpWithEveryRowAndItsTimesAsInstants) {
    const auto& c = GetParam();
    const std::string db = tree.path("tasks.db");
    std::filesystem::copy_file(std::string(TAVELIN_FIXTURES_DIR) + "/" + c.file, db);

    auto store = TaskStore::open(db);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    const auto docs = **store->findTask("Bob's docs");
    EXPECT_EQ(docs.task_lastdate, Instant{1782901200}); // 2026-07-01 10:20:00 UTC
    EXPECT_EQ(docs.task_nextdate, Instant{1782902100});
    EXPECT_EQ(docs.task_success, TaskStatus::Ok);
    EXPECT_EQ(docs.task_interval, "00:15");
    const auto night = **store->findTask("Night");
    EXPECT_EQ(night.task_lastdate, Instant{1768460700}); // 2026-01-15 07:05:00 UTC
    EXPECT_EQ(night.task_nextdate, Instant{1768467900});
    EXPECT_EQ(night.task_lastdate->iso8601(), "2026-01-15T08:05:00+01:00");
    EXPECT_EQ(night.task_success, TaskStatus::Failed);
    EXPECT_FALSE(docs.task_paused);
    EXPECT_EQ(night.task_paused, c.nightPaused);
    // Every earlier task runs as it did: on its interval only, at full speed, its drive not
    // seen away.
    for (const auto& t : {docs, night}) {
        EXPECT_FALSE(t.task_ondrive || t.task_driveabsent) << t.task_name;
        EXPECT_EQ(t.task_limit_rate, 0) << t.task_name;
    }

    const auto runs = *store->history("", 10);
    if (c.hasHistory) {
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].task_name, "Night");
        EXPECT_EQ(runs[0].status, TaskStatus::Failed);
        EXPECT_EQ(runs[0].started, Instant{1768460700});
        EXPECT_EQ(runs[0].ended, Instant{1768460700});
        ASSERT_EQ(runs[0].errors.size(), 1u);
        EXPECT_EQ(runs[0].errors[0].path, "/tmp/store-fix/missing");
        EXPECT_EQ(runs[1].started.display(), "01.07.2026 12:20:00");
    } else {
        EXPECT_TRUE(runs.empty());
    }

    EXPECT_EQ(query(db, "SELECT meta_value FROM meta WHERE meta_key = 'schema_version'"),
              std::to_string(TaskFileSchema::kVersion));
    EXPECT_EQ(query(db, "SELECT group_concat(task_paused, '') FROM "
                        "(SELECT task_paused FROM tasks ORDER BY rowid)"),
              c.nightPaused ? "01" : "00");
    EXPECT_EQ(query(db, "SELECT DISTINCT task_ondrive || task_driveabsent || task_limit_rate "
                        "FROM tasks"),
              "000");
    // Every earlier task leaves nothing out.
    EXPECT_EQ(query(db, "SELECT DISTINCT '[' || task_exclude || ']' FROM tasks"), "[]");
    EXPECT_EQ(query(db, "SELECT DISTINCT typeof(task_lastdate) || typeof(task_nextdate) FROM "
                        "tasks"),
              "integerinteger");
    // Older builds read only user_version: it tells them the file is newer than they are.
    EXPECT_EQ(query(db, "PRAGMA user_version"), "7");

    // The upgraded file takes the new bookkeeping: a run claimed is a row without an end.
    const auto claimed =
        store->claimRun("Night", {TaskRunEntry::kManual, Instant{1768500000}, {}, {}});
    ASSERT_TRUE(claimed && *claimed);
    EXPECT_EQ(query(db, "SELECT run_status || ':' || ifnull(run_ended, 'none') FROM task_runs "
                        "WHERE run_id = " +
                            std::to_string(**claimed)),
              "Running:none");

    // Opening again takes no step and changes nothing.
    const auto before = *store->listTasks();
    auto again = TaskStore::open(db);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again->listTasks(), before);
}

INSTANTIATE_TEST_SUITE_P(
    EveryEarlierFile, SchemaLadderTest,
    ::testing::Values(LadderCase{"original", "tasks-original.db", false},
                      LadderCase{"userVersion2", "tasks-user-version-2.db", false},
                      LadderCase{"userVersion3", "tasks-user-version-3.db", false},
                      LadderCase{"userVersion4", "tasks-user-version-4.db", true},
                      LadderCase{"userVersion5", "tasks-user-version-5.db", true},
                      LadderCase{"userVersion6", "tasks-user-version-6.db", true},
                      LadderCase{"metaVersion2", "tasks-meta-version-2.db", true},
                      LadderCase{"metaVersion3", "tasks-meta-version-3.db", true, true}),
    [](const auto& c) { return std::string(c.param.name); });

// The login file's path is a column of its own: tasks of a version-3 file have none and keep
// their pause; a saved path comes back as it was saved.
TEST(SchemaLadderCredentialsTest, AVersion3FileGetsAnEmptyLoginColumn) {
    test::TempTree tree;
    test::ZoneGuard zone{"Europe/Berlin"};
    const std::string db = tree.path("tasks.db");
    std::filesystem::copy_file(std::string(TAVELIN_FIXTURES_DIR) + "/tasks-meta-version-3.db", db);

    auto store = TaskStore::open(db);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    EXPECT_EQ(query(db, "SELECT meta_value FROM meta WHERE meta_key = 'schema_version'"),
              std::to_string(TaskFileSchema::kVersion));
    EXPECT_EQ(query(db, "SELECT task_name || ':' || task_paused || ':' || task_credentials FROM "
                        "tasks ORDER BY task_name"),
              "Bob's docs:0:|Night:1:");
    EXPECT_TRUE((**store->findTask("Night")).task_paused);

    TaskRecord draft;
    draft.task_name = "NAS";
    draft.task_source = "/home/bob";
    draft.task_destination = "//nas/docs";
    draft.task_uncpath = true;
    draft.task_interval = "00:15";
    draft.task_credentials = "/home/bob/.nas-login";
    test::FakeClock clock(Instant{1782901200});
    ASSERT_TRUE(store->addTask(draft, clock.instant()).has_value());
    EXPECT_EQ((**store->findTask("NAS")).task_credentials, "/home/bob/.nas-login");
    draft.task_credentials.clear();
    ASSERT_TRUE(store->updateTask("NAS", draft, clock.instant()).has_value());
    EXPECT_EQ((**store->findTask("NAS")).task_credentials, "");
}

// A new file starts at the top of the ladder.
TEST(SchemaLadderNewFileTest, ANewFileIsAtTheLatestVersion) {
    test::TempTree tree;
    ASSERT_TRUE(TaskStore::open(tree.path("tasks.db")).has_value());
    EXPECT_EQ(query(tree.path("tasks.db"),
                    "SELECT meta_value FROM meta WHERE meta_key = 'schema_version'"),
              std::to_string(TaskFileSchema::kVersion));
}

// A new file and an earlier one brought up the ladder end with the same tables, columns,
// defaults and indexes: a column the table of columns adds comes to both.
std::string schemaOf(const std::string& db) {
    std::string out = "user_version " + query(db, "PRAGMA user_version") + "\n";
    for (const char* table : {"tasks", "task_runs", "task_run_errors", "meta"}) {
        out += std::string(table) + ": " +
               query(db, std::string("SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                                     "ifnull(dflt_value, 'none') || ' ' || pk FROM "
                                     "pragma_table_info('") +
                             table + "') ORDER BY name") +
               "\n";
        out += "  indexes: " +
               query(db, std::string("SELECT l.name || ' unique=' || l.\"unique\" || ' partial=' "
                                     "|| l.partial || ' (' || (SELECT group_concat(name) FROM "
                                     "pragma_index_info(l.name)) || ')' FROM pragma_index_list('") +
                             table + "') l WHERE l.origin = 'c' ORDER BY l.name") +
               "\n";
    }
    return out;
}

class NewFileSchemaTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NewFileSchemaTest, ANewFileHasTheTablesAnUpgradedFileHas) {
    test::TempTree tree;
    test::ZoneGuard zone{"Europe/Berlin"};
    const std::string fresh = tree.path("new.db");
    const std::string upgraded = tree.path("upgraded.db");
    std::filesystem::copy_file(std::string(TAVELIN_FIXTURES_DIR) + "/" + GetParam(), upgraded);
    ASSERT_TRUE(TaskStore::open(fresh).has_value());
    auto store = TaskStore::open(upgraded);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    EXPECT_EQ(schemaOf(fresh), schemaOf(upgraded));
    EXPECT_NE(schemaOf(fresh).find("tasks_by_name unique=1 partial=0 (task_name)"),
              std::string::npos)
        << schemaOf(fresh);
}

INSTANTIATE_TEST_SUITE_P(FromTheOldestAndTheLastFixture, NewFileSchemaTest,
                         ::testing::Values("tasks-original.db", "tasks-meta-version-3.db"),
                         [](const auto& c) {
                             return std::string(c.param).find("original") != std::string::npos
                                        ? std::string("original")
                                        : std::string("metaVersion3");
                         });

// A name an earlier file holds more than once: the first task keeps it, each other gets the
// first free "name (n)", and the open reports them. No task and no run is lost; the history
// stays with the task that keeps the name (every run under it was counted to that one).
struct DuplicateCase {
    const char* name;
    const char* file;
    std::vector<std::string> before; // run on the fixture before it is opened
    std::vector<TaskFileSchema::Renamed> renamed;
    const char* names; // every task afterwards, by name
};

void PrintTo(const DuplicateCase& c, std::ostream* os) {
    *os << c.name;
}

class DuplicateNameTest : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateNameTest, EachDuplicateIsRenamedAndReportedAndNothingIsLost) {
    const auto& c = GetParam();
    test::TempTree tree;
    test::ZoneGuard zone{"Europe/Berlin"};
    const std::string db = tree.path("tasks.db");
    std::filesystem::copy_file(std::string(TAVELIN_FIXTURES_DIR) + "/" + c.file, db);
    for (const auto& sql : c.before) {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(h);
    }
    // (The oldest file has no history yet.)
    std::string runsBefore = query(db, "SELECT count(*) FROM task_runs");
    runsBefore = runsBefore.empty() ? "0" : runsBefore;
    const std::string sourcesBefore =
        query(db, "SELECT task_source FROM tasks ORDER BY task_source, rowid");

    auto store = TaskStore::open(db);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    EXPECT_EQ(store->renamedOnOpen(), c.renamed);
    EXPECT_EQ(query(db, "SELECT task_name FROM tasks ORDER BY task_name"), c.names);
    EXPECT_EQ(query(db, "SELECT task_source FROM tasks ORDER BY task_source, rowid"),
              sourcesBefore);
    EXPECT_EQ(query(db, "SELECT count(*) FROM task_runs"), runsBefore);
    for (const auto& r : c.renamed) {
        EXPECT_TRUE(store->history(r.to, 10)->empty()) << r.to;
    }

    // The database keeps names unique from now on, whoever writes.
    TaskRecord again;
    again.task_name = c.renamed.back().to;
    again.task_source = "/home/bob";
    again.task_destination = "/media/usb";
    again.task_interval = "00:15";
    EXPECT_EQ(store->addTask(again, Instant{1782901200}).error().message,
              "Task name already exist!");
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, "INSERT INTO tasks (task_name) VALUES ('Night')", nullptr, nullptr,
                           nullptr),
              SQLITE_CONSTRAINT);
    sqlite3_close(h);
    // Reported once: the next open finds nothing to rename.
    EXPECT_TRUE(TaskStore::open(db)->renamedOnOpen().empty());
}

// One more task named as the first "Night" is, with all its fields.
const char* const kNightTwice = "INSERT INTO tasks SELECT * FROM tasks WHERE rowid = "
                                "(SELECT min(rowid) FROM tasks WHERE task_name = 'Night')";

INSTANTIATE_TEST_SUITE_P(
    EarlierFiles, DuplicateNameTest,
    ::testing::Values(
        DuplicateCase{"nameTwiceInTheOldestFile",
                      "tasks-original.db",
                      {kNightTwice},
                      {{"Night", "Night (2)"}},
                      "Bob's docs|Night|Night (2)"},
        DuplicateCase{"nameTwiceWithHistory",
                      "tasks-meta-version-3.db",
                      {kNightTwice},
                      {{"Night", "Night (2)"}},
                      "Bob's docs|Night|Night (2)"},
        DuplicateCase{"nameThreeTimesAndTheFirstFreeNameTaken",
                      "tasks-meta-version-3.db",
                      {"INSERT INTO tasks SELECT * FROM tasks WHERE task_name = 'Bob''s docs'",
                       "UPDATE tasks SET task_name = 'Night (2)' WHERE rowid = "
                       "(SELECT max(rowid) FROM tasks)",
                       kNightTwice, kNightTwice},
                      {{"Night", "Night (3)"}, {"Night", "Night (4)"}},
                      "Bob's docs|Night|Night (2)|Night (3)|Night (4)"},
        DuplicateCase{
            "twoNamesEachTwice",
            "tasks-meta-version-3.db",
            {kNightTwice, "INSERT INTO tasks SELECT * FROM tasks WHERE task_name = 'Bob''s docs'"},
            {{"Bob's docs", "Bob's docs (2)"}, {"Night", "Night (2)"}},
            "Bob's docs|Bob's docs (2)|Night|Night (2)"}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace tavelin
