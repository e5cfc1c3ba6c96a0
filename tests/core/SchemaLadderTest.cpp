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

} // namespace
} // namespace tavelin
