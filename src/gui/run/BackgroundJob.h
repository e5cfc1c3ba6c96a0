#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavelin::gui {

// Work off the user-interface thread: `work` runs on a thread of its own and its result is
// handed to `done` on the receiver's thread. When the receiver is gone by then, `done` is
// dropped. The job waits for its thread when it is destroyed or replaced, so the work never
// outlives what it uses; keep it in the receiver (or in what owns the work's inputs).
//
//     job_ = BackgroundJob::start(this, [&engine] { return engine.count(); },
//                                 [this](Result<Count> count) { show(count); });
class BackgroundJob {
  public:
    BackgroundJob() = default;
    BackgroundJob(BackgroundJob&& other) noexcept = default;
    // The job held before is waited for first.
    BackgroundJob& operator=(BackgroundJob&& other) noexcept;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    ~BackgroundJob();

    // `done` takes the work's result (nothing when the work returns nothing).
    template <typename Work, typename Done>
    static BackgroundJob start(QObject* receiver, Work work, Done done);

    // The work has not returned yet.
    bool running() const;
    // Blocks until the work has returned; `done` still comes later, through the event loop.
    void wait();

  private:
    explicit BackgroundJob(std::unique_ptr<QThread> thread) : thread_(std::move(thread)) {}
    // Delivers on the receiver's thread once the work's thread has finished; the connection
    // goes with the receiver.
    static std::unique_ptr<QThread> launch(QObject* receiver, std::move_only_function<void()> work,
                                           std::move_only_function<void()> deliver);

    std::unique_ptr<QThread> thread_;
};

template <typename Work, typename Done>
BackgroundJob BackgroundJob::start(QObject* receiver, Work work, Done done) {
    using Value = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Value>) {
        return BackgroundJob(launch(receiver, std::move(work), std::move(done)));
    } else {
        // Written by the work's thread before it finishes, read on the receiver's thread after
        // the finish has been delivered there.
        auto slot = std::make_shared<std::optional<Value>>();
        return BackgroundJob(launch(
            receiver, [slot, work = std::move(work)]() mutable { slot->emplace(work()); },
            [slot, done = std::move(done)]() mutable {
                if (slot->has_value()) {
                    done(std::move(**slot));
                    slot->reset();
                }
            }));
    }
}

} // namespace tavelin::gui
