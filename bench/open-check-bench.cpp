// Times opening a task file of 100,000 runs (100 tasks, 1,000 runs each, one failure kept for
// every tenth run) with the cheap check (the task table's pages) and with the full check
// (every page), as `tasks add`/`remove` and serve's first open do. Alternating rounds.
//   tavelin-bench-open-check DB_PATH [ROUNDS]
#include "BenchTiming.h"
#include "core/tasks/TaskStore.h"
#include "core/util/SystemClock.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

using namespace tavelin;

namespace {

// Builds the file this bench opens. It adds 100 tasks through TaskStore, then 100,000 runs
// straight through SQLite. It prints the open error and returns false as soon as any step fails.
bool fill(const std::string& path) {
    auto store = TaskStore::open(path);
    if (!store) {
        std::fprintf(stderr, "%s\n", store.error().message.c_str());
        return false;
    }
    const auto now = SystemClock().instant();
    for (int i = 0; i < 100; ++i) {
        TaskRecord r;
        r.task_name = "task " + std::to_string(i);
        r.task_source = "/home/bob/source/" + std::to_string(i);
        r.task_destination = "/media/usb/backup/" + std::to_string(i);
        r.task_interval = "01:00";
        if (!store->addTask(r, now)) {
            return false;
        }
    }
    // Written in one statement: the bench times opening, not recording.
    auto db = SqliteDatabase::open(path);
    // The recursive CTE counts i from 0 to 99999, so 'task ' || (i % 100) gives each of the 100
    // tasks 1,000 runs. i % 10 = 0 marks every tenth run failed, and the second INSERT gives each
    // failed run one error row, 10,000 in all. The TRUNCATE checkpoint moves the write-ahead log
    // into the main file, so the size that stat reads counts every row.
    return db && db->exec("BEGIN; "
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < 99999) "
                          "INSERT INTO task_runs (task_name, run_trigger, run_started, run_ended, "
                          "run_status, run_scanned, run_copied, run_failed, run_bytes) "
                          "SELECT 'task ' || (i % 100), 'schedule', 1767225600, "
                          "1767225900, CASE WHEN i % 10 = 0 THEN 'Failed' ELSE "
                          "'Success' END, 20000 + i, i % 50, i % 10 = 0, i * 4096 FROM n; "
                          "INSERT INTO task_run_errors (run_id, error_path, error_reason) "
                          "SELECT run_id, '/home/bob/source/a/rather/long/path/file-' || run_id || "
                          "'.odt', 'Permission denied' FROM task_runs WHERE run_failed = 1; "
                          "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);",
                          "fill")
                     .has_value();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DB_PATH [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;
    if (!fill(path)) {
        return 1;
    }
    // stat runs once, before any timed open, so the printed size is that of the freshly filled
    // file.
    struct stat st {};
    ::stat(path.c_str(), &st);
    SqliteDatabase::Options cheap;
    SqliteDatabase::Options full;
    full.fullCheck = true;
    std::vector<double> cheapMs;
    std::vector<double> fullMs;
    bool ok = true;
    // Each round times one cheap open and then one full open, so drift over the whole run, such as
    // cache warming or other load, weighs on both series alike.
    for (int i = 0; i < rounds; ++i) {
        // The && short-circuits: after the first failed open, every later open is skipped, and
        // main reports the failure instead of printing times.
        cheapMs.push_back(medianMs(1, [&] { ok = ok && TaskStore::open(path, cheap); }));
        fullMs.push_back(medianMs(1, [&] { ok = ok && TaskStore::open(path, full); }));
    }
    if (!ok) {
        std::fprintf(stderr, "an open failed\n");
        return 1;
    }
    // Takes element v.size() / 2 of a sorted copy. For the default 11 rounds that is the sixth
    // value, the true median; for an even count it is the upper of the two middle values.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("task file of 100,000 runs (%.1f MiB): open with the cheap check %.2f ms, with "
                "the full check %.2f ms (medians of %d alternating rounds)\n",
                static_cast<double>(st.st_size) / 1048576.0, median(cheapMs), median(fullMs),
                rounds);
    return 0;
}
