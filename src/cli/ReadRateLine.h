#pragma once

#include "core/copy/RunObserver.h"

#include <atomic>
#include <chrono>
#include <iosfwd>

namespace tavelin::cli {

// The progress line of a verification on a terminal: files looked at, bytes read and the
// read rate, redrawn at most ten times a second. Silent when the stream is not a terminal.
class ReadRateLine final : public RunObserver {
  public:
    ReadRateLine(std::ostream& err, bool enabled, const std::atomic<bool>& stop);
    ~ReadRateLine() override;

    void fileDone(const RunProgress& progress) override;
    void bytesWritten(std::int64_t bytesRead) override;
    bool stopRequested() const override;
    void finish();

  private:
    void draw();

    std::ostream& err_;
    bool enabled_;
    const std::atomic<bool>& stop_;
    std::int64_t files_ = 0;
    std::int64_t bytes_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    bool drawn_ = false;
};

} // namespace tavelin::cli
