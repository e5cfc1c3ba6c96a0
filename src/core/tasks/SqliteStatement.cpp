/*
 * Wraps one prepared statement whose bind calls all pass their result through bound(), which keeps
 * the first failure code in bindError_. step() returns that code instead of running the statement.
 * reset() clears the bindings and the remembered code, so the statement can be bound and stepped
 * again. The column readers read the row that the last step() produced.
 */
#include "core/tasks/SqliteStatement.h"

#include <sqlite3.h>

namespace tavelin {

// The header declares kRow and kDone without including sqlite3.h, so this check keeps them equal
// to the codes that step() passes through from SQLite.
static_assert(SqliteStatement::kRow == SQLITE_ROW && SqliteStatement::kDone == SQLITE_DONE);

SqliteStatement::~SqliteStatement() {
    if (stmt_ != nullptr) {
        sqlite3_finalize(stmt_);
    }
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), bindError_(other.bindError_) {
    // Only stmt_ is cleared, so the moved-from destructor finalizes nothing and the statement is
    // finalized exactly once.
    other.stmt_ = nullptr;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view does not have to outlive
    // this call.
    return bound(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT));
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    return bound(sqlite3_bind_int64(stmt_, index, value));
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<Instant>& t) {
    return t ? bind(index, t->seconds) : bindNull(index);
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    return bound(sqlite3_bind_null(stmt_, index));
}

SqliteStatement& SqliteStatement::bound(int rc) {
    // A later failing bind never overwrites an earlier code, so bindAll reports the index of the
    // first value that failed.
    if (rc != SQLITE_OK && bindError_ == SQLITE_OK) {
        bindError_ = rc;
    }
    return *this;
}

int SqliteStatement::step() {
    // A statement missing a value would run with NULL in its place.
    return bindError_ != SQLITE_OK ? bindError_ : sqlite3_step(stmt_);
}

void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    // Clearing the bindings as well as resetting means a parameter left unbound on the next use
    // runs as NULL, not with its previous value.
    sqlite3_clear_bindings(stmt_);
    bindError_ = SQLITE_OK;
}

std::string SqliteStatement::text(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    // A NULL column comes back as an empty string. The length comes from sqlite3_column_bytes, so
    // text with embedded zero bytes is kept whole.
    return p == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(p),
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

} // namespace tavelin
