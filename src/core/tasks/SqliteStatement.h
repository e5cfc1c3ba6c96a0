#pragma once

#include "core/util/Instant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tavelin {

// One prepared statement; values are always bound, never pasted into the SQL text. A bind
// that fails is remembered: step() then returns its code and runs nothing.
class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;

    // What step() returns for a row and at the end.
    static constexpr int kRow = 100;
    static constexpr int kDone = 101;

    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bind(int index, const Instant& t) { return bind(index, t.seconds); }
    // NULL for no time.
    SqliteStatement& bind(int index, const std::optional<Instant>& t);
    SqliteStatement& bindNull(int index);
    // SQLITE_OK, or the code of the first bind that failed since the last reset.
    int bindError() const { return bindError_; }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();

    std::string text(int column) const;
    std::int64_t integer(int column) const;
    bool isNull(int column) const;

  private:
    SqliteStatement& bound(int rc);

    sqlite3* db_;
    sqlite3_stmt* stmt_;
    int bindError_ = 0;
};

} // namespace tavelin
