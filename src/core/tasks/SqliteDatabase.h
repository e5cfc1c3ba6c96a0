#pragma once

#include "core/tasks/SqliteStatement.h"
#include "core/util/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

struct sqlite3;

namespace tavelin {

// An open SQLite connection. Errors name the operation and the file.
class SqliteDatabase {
  public:
    // A database that lives in memory only: nothing is read from or written to a file.
    static constexpr const char* kInMemory = ":memory:";

    struct Options {
        // False: a missing file is Kind::NotFound ("no task file at ...") and nothing is made.
        bool create = true;
        // Every page checked (PRAGMA quick_check), not only the task table's: for an open that
        // is about to write.
        bool fullCheck = false;
        // Refuse a file that another user than this one (or root) can change.
        bool trustedOnly = true;
        uid_t user = ::geteuid();
        int busyTimeoutMs = 5000;
    };

    // Opens with WAL and a busy timeout, and checks the file: a damaged one is refused. A new
    // file is made 0600. A file the user cannot write is opened for reading only.
    static Result<SqliteDatabase> open(const std::string& path, const Options& options);
    static Result<SqliteDatabase> open(const std::string& path) { return open(path, Options{}); }

    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;

    Result<SqliteStatement> prepare(const std::string& sql, const std::string& operation);
    Result<void> exec(const std::string& sql, const std::string& operation);

    // Runs one statement with `args` bound to ?1, ?2, … in order (an argument with a
    // `bindFrom(statement, first)` binds several); every bind is checked. The number of rows
    // it changed.
    template <class... Args>
    Result<int> run(const std::string& sql, const std::string& operation, const Args&... args) {
        auto s = prepare(sql, operation);
        if (!s) {
            return std::unexpected(s.error());
        }
        if (auto ok = bindAll(*s, operation, args...); !ok) {
            return std::unexpected(ok.error());
        }
        if (s->step() != SqliteStatement::kDone) {
            return failure(operation);
        }
        return changes();
    }
    // Runs one query with `args` bound as run() binds them; `reader` makes a T of each row.
    template <class T, class Reader, class... Args>
    Result<std::vector<T>> query(const std::string& sql, const std::string& operation,
                                 Reader reader, const Args&... args) {
        auto s = prepare(sql, operation);
        if (!s) {
            return std::unexpected(s.error());
        }
        if (auto ok = bindAll(*s, operation, args...); !ok) {
            return std::unexpected(ok.error());
        }
        std::vector<T> rows;
        int rc;
        while ((rc = s->step()) == SqliteStatement::kRow) {
            rows.push_back(reader(std::as_const(*s)));
        }
        if (rc != SqliteStatement::kDone) {
            return failure(operation);
        }
        return rows;
    }
    // The last failure was a UNIQUE constraint: a value another row has.
    bool violatedUnique() const;
    // Fails with a message naming the operation, the file and what SQLite said.
    std::unexpected<Error> failure(const std::string& operation) const;
    int changes() const;
    std::int64_t lastInsertId() const;
    const std::string& path() const { return path_; }
    bool readOnly() const { return readOnly_; }

  private:
    SqliteDatabase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

    template <class... Args>
    Result<void> bindAll(SqliteStatement& s, const std::string& operation, const Args&... args) {
        int index = 1;
        [[maybe_unused]] const auto one = [&](const auto& arg) {
            const int first = index;
            if constexpr (requires { arg.bindFrom(s, index); }) {
                index = arg.bindFrom(s, index);
            } else {
                s.bind(index++, arg);
            }
            return s.bindError() == 0 ? 0 : first;
        };
        int failed = 0;
        ((failed = failed != 0 ? failed : one(args)), ...);
        if (failed != 0) {
            return bindFailure(operation, failed, s.bindError());
        }
        return {};
    }
    std::unexpected<Error> bindFailure(const std::string& operation, int index, int code) const;

    // Which file a name stood for when it was opened.
    struct FileId {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileId&) const = default;
    };
    static std::optional<FileId> idOf(const std::string& path);
    // Closes the connection. When the file was replaced or deleted meanwhile, SQLite cannot
    // write its log back (the file has moved) and leaves its -wal and -shm beside the name,
    // where they would be applied to whatever file comes there next: they are removed here,
    // each only while it is still the one this connection used.
    void close() noexcept;

    // Like exec, retrying while another connection holds the lock, up to `timeoutMs`.
    Result<void> execWaiting(const std::string& sql, const std::string& operation, int timeoutMs);

    sqlite3* db_ = nullptr;
    std::string path_;
    bool readOnly_ = false;
    std::optional<FileId> file_;
    std::optional<FileId> wal_;
    std::optional<FileId> shm_;
};

} // namespace tavelin
