#include "gui/run/BackgroundJob.h"

namespace tavelin::gui {

BackgroundJob& BackgroundJob::operator=(BackgroundJob&& other) noexcept {
    if (this != &other) {
        wait();
        thread_ = std::move(other.thread_);
    }
    return *this;
}

BackgroundJob::~BackgroundJob() {
    wait();
}

bool BackgroundJob::running() const {
    return thread_ != nullptr && !thread_->isFinished();
}

void BackgroundJob::wait() {
    if (thread_ != nullptr) {
        thread_->wait();
    }
}

std::unique_ptr<QThread> BackgroundJob::launch(QObject* receiver,
                                               std::move_only_function<void()> work,
                                               std::move_only_function<void()> deliver) {
    std::unique_ptr<QThread> thread(QThread::create(std::move(work)));
    // Queued to the receiver's thread; a receiver destroyed before it arrives takes the
    // connection and the waiting delivery with it.
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(deliver));
    QObject::connect(
        thread.get(), &QThread::finished, receiver, [shared] { (*shared)(); },
        Qt::QueuedConnection);
    thread->start();
    return thread;
}

} // namespace tavelin::gui
