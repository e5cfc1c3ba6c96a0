/*
 * Shows a verification's progress as one terminal line on standard error: the file count, the
 * bytes read and the average rate since construction. Callbacks store the newest figures and call
 * draw, which repaints at most once per 100 ms and never forcibly. finish erases the line, and the
 * destructor calls it.
 */
#include "cli/ReadRateLine.h"

#include "cli/ByteSize.h"

#include <ostream>

namespace tavelin::cli {

ReadRateLine::ReadRateLine(std::ostream& err, bool enabled, const std::atomic<bool>& stop)
    : err_(err), enabled_(enabled), stop_(stop), start_(std::chrono::steady_clock::now()) {}

ReadRateLine::~ReadRateLine() {
    finish();
}

void ReadRateLine::fileDone(const RunProgress& progress) {
    // Both callbacks overwrite bytes_: fileDone with the total after each file, bytesWritten with
    // the amount read during a file.
    files_ = progress.filesLooked;
    bytes_ = progress.bytesCopied;
    draw();
}

void ReadRateLine::bytesWritten(std::int64_t bytesRead) {
    bytes_ = bytesRead;
    draw();
}

bool ReadRateLine::stopRequested() const {
    return stop_.load(std::memory_order_relaxed);
}

void ReadRateLine::draw() {
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < std::chrono::milliseconds(100)) {
        return;
    }
    lastDraw_ = now;
    drawn_ = true;
    // The rate is the average since construction: 500 MiB read in 10 s shows 50 MiB/s.
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const auto rate = seconds > 0 ? static_cast<std::int64_t>(static_cast<double>(bytes_) / seconds)
                                  : std::int64_t{0};
    err_ << "\r\033[K files " << files_ << ", read " << ByteSize::text(bytes_) << ", "
         << ByteSize::text(rate) << "/s" << std::flush;
}

void ReadRateLine::finish() {
    if (drawn_) {
        err_ << "\r\033[K" << std::flush;
        drawn_ = false;
    }
}

} // namespace tavelin::cli
