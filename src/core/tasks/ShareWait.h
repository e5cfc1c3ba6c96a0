#pragma once

#include "core/net/NetworkAddress.h"
#include "core/tasks/TaskRecord.h"
#include "core/util/Error.h"
#include "core/util/Instant.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tavelin {

class ShareProbe;
class TaskStore;

// Tasks whose last run found their network share unreachable (the run row's absent mark, as a
// drive's). One with catch-up falls due as soon as its server answers again instead of an
// interval later; one without waits for its interval. Asking a server can take seconds, so
// it is split: which servers to ask (reads the store), the asking (no store, any thread), and
// what the answers make due (the store again).
class ShareWait {
  public:
    // A server is asked at most this often per waiting task.
    static constexpr std::int64_t kAskEverySeconds = 30;

    struct Ask {
        std::string task;
        NetworkAddress address;
    };
    struct Answer {
        std::string task;
        bool answers = false;
    };

    // The waiting tasks (with catch-up, not due yet) whose server is to be asked now.
    Result<std::vector<Ask>> toAsk(TaskStore& store, const Instant& now);
    static std::vector<Answer> ask(const std::vector<Ask>& asks, const ShareProbe& probe);
    // A task whose server answers falls due at `now`. One made due so is not made due again
    // by an answer until its server has been seen silent since: a share that answers yet
    // still fails its runs waits for its interval. Returns how many fell due.
    Result<int> answered(TaskStore& store, const std::vector<Answer>& answers, const Instant& now);
    // All three at once, on this thread.
    Result<int> check(TaskStore& store, const ShareProbe& probe, const Instant& now);

    // True once for a task made due by its share's return.
    bool takeReturned(const std::string& name) { return returned_.erase(name) > 0; }

  private:
    std::map<std::string, Instant> lastAsked_;
    std::set<std::string> madeDue_;
    std::set<std::string> returned_;
};

} // namespace tavelin
