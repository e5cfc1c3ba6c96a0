#include "core/tasks/SqliteDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tavelin {
namespace {

std::int64_t rows(SqliteDatabase& db) {
    return db
        .query<std::int64_t>("SELECT count(*) FROM t", "cannot count in",
                             [](const SqliteStatement& s) { return s.integer(0); })
        ->front();
}

// A value that cannot be bound stops its statement: it never runs with NULL in the value's
// place, and the failure names the value.
TEST(SqliteDatabaseTest, AStatementWithAValueThatCannotBeBoundDoesNotRun) {
    auto db = SqliteDatabase::open(SqliteDatabase::kInMemory);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(db->exec("CREATE TABLE t (a TEXT, b TEXT)", "cannot create in"));

    const auto extra =
        db->run("INSERT INTO t (a, b) VALUES (?1, ?2)", "cannot save in", "x", "y", "z");
    ASSERT_FALSE(extra);
    EXPECT_NE(extra.error().message.find("cannot save in ':memory:': cannot bind value 3"),
              std::string::npos)
        << extra.error().message;
    EXPECT_EQ(rows(*db), 0);

    // Bound by hand, the first failure is remembered and the statement runs nothing.
    auto insert = db->prepare("INSERT INTO t (a) VALUES (?1)", "cannot save in");
    ASSERT_TRUE(insert.has_value());
    insert->bind(2, std::string_view("stray")).bind(1, std::string_view("x"));
    EXPECT_EQ(insert->step(), SQLITE_RANGE);
    EXPECT_EQ(rows(*db), 0);
    insert->reset();
    insert->bind(1, std::string_view("x"));
    EXPECT_EQ(insert->step(), SQLITE_DONE);
    EXPECT_EQ(rows(*db), 1);
}

} // namespace
} // namespace tavelin
