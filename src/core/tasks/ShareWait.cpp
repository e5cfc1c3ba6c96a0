/*
 * Turns waiting tasks into server questions, and the answers into due runs. toAsk reads the store
 * and prunes the per-task state, ask only calls the probe, and answered writes the store; check
 * chains the three on one thread. lastAsked_ spaces the questions, madeDue_ stops a share that
 * keeps answering from making its task due again, and returned_ is consumed by takeReturned.
 */
#include "core/tasks/ShareWait.h"

#include "core/net/ShareProbe.h"
#include "core/tasks/TaskStore.h"

namespace tavelin {

Result<std::vector<ShareWait::Ask>> ShareWait::toAsk(TaskStore& store, const Instant& now) {
    auto waiting = store.waitingForDrive();
    if (!waiting) {
        return std::unexpected(waiting.error());
    }
    std::vector<Ask> asks;
    std::set<std::string> stillWaiting;
    for (const auto& name : *waiting) {
        auto task = store.findTask(name);
        if (!task) {
            return std::unexpected(task.error());
        }
        // Only network-path tasks with catch-up and a parseable destination are asked about.
        if (!*task || !(*task)->task_uncpath || !(*task)->task_catchup) {
            continue;
        }
        auto address = NetworkAddress::parse((*task)->task_destination);
        if (!address) {
            continue;
        }
        // A task that is already due still counts as waiting, so its entries survive the cleanup
        // below.
        stillWaiting.insert(name);
        if ((*task)->task_nextdate && *(*task)->task_nextdate <= now) {
            continue; // due anyway
        }
        const auto last = lastAsked_.find(name);
        // With kAskEverySeconds at 30, a task asked at 100 s is skipped until 130 s.
        if (last != lastAsked_.end() && now.seconds - last->second.seconds < kAskEverySeconds) {
            continue;
        }
        lastAsked_[name] = now;
        asks.push_back({name, std::move(*address)});
    }
    // A task that no longer waits (a good run, removed, paused) starts afresh next time.
    std::erase_if(lastAsked_,
                  [&](const auto& entry) { return !stillWaiting.contains(entry.first); });
    std::erase_if(madeDue_, [&](const auto& name) { return !stillWaiting.contains(name); });
    return asks;
}

std::vector<ShareWait::Answer> ShareWait::ask(const std::vector<Ask>& asks,
                                              const ShareProbe& probe) {
    std::vector<Answer> answers;
    answers.reserve(asks.size());
    for (const auto& a : asks) {
        answers.push_back({a.task, probe.answers(a.address)});
    }
    return answers;
}

Result<int> ShareWait::answered(TaskStore& store, const std::vector<Answer>& answers,
                                const Instant& now) {
    int due = 0;
    for (const auto& a : answers) {
        // A silent server clears madeDue_, so its next answer can make the task due again.
        if (!a.answers) {
            madeDue_.erase(a.task);
            continue;
        }
        if (madeDue_.contains(a.task)) {
            continue;
        }
        auto made = store.makeDue(a.task, now);
        if (!made) {
            return std::unexpected(made.error());
        }
        // The task is marked only when the store made it due. Otherwise the next answer tries
        // again.
        if (*made) {
            madeDue_.insert(a.task);
            returned_.insert(a.task);
            ++due;
        }
    }
    return due;
}

Result<int> ShareWait::check(TaskStore& store, const ShareProbe& probe, const Instant& now) {
    auto asks = toAsk(store, now);
    if (!asks) {
        return std::unexpected(asks.error());
    }
    // With nothing to ask, the probe is never called and the store is not written.
    if (asks->empty()) {
        return 0;
    }
    return answered(store, ask(*asks, probe), now);
}

} // namespace tavelin
