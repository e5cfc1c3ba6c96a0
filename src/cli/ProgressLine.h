#pragma once

#include "core/copy/RunObserver.h"

#include <atomic>
#include <chrono>
#include <iosfwd>

namespace tavelin::cli {

// A single updating progress line on a terminal ("files n of N, bytes b of B"), redrawn at
// most ten times a second. Silent when the stream is not a terminal. With a list stream
// (--verbose) it also prints each file as it is placed, and each version kept.
class ProgressLine final : public RunObserver {
  public:
    ProgressLine(std::ostream& err, bool enabled, const std::atomic<bool>& stop);
    ~ProgressLine() override;

    // Each placed file is printed to `out` ("SOURCE -> DESTINATION").
    void listPlacedFiles(std::ostream& out) { list_ = &out; }
    // Sizes as exact numbers of bytes rather than in KiB, MiB, GiB.
    void rawBytes(bool raw) { rawBytes_ = raw; }

    void surveyFinished(const SurveyTotals& totals) override;
    void fileDone(const RunProgress& progress) override;
    void folderEntered(const RunProgress& progress) override;
    void filePlaced(const std::string& source, const std::string& destination,
                    const std::string& keptVersion) override;
    void bytesWritten(std::int64_t bytes) override;
    bool stopRequested() const override;
    // Only a line on a terminal needs the totals before the copy.
    bool wantsTotalsFirst() const override { return enabled_; }
    void finish();

  private:
    void draw(bool force);

    std::ostream& err_;
    std::ostream* list_ = nullptr;
    bool enabled_;
    bool rawBytes_ = false;
    const std::atomic<bool>& stop_;
    SurveyTotals totals_;
    RunProgress progress_;
    std::int64_t written_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
    bool drawn_ = false;
};

} // namespace tavelin::cli
