/*
 * Draws a run's progress as one line on standard error, rewritten in place with a carriage return
 * and the erase-line escape. Each callback stores the latest totals, progress figures or written
 * byte count, then asks draw to repaint. draw skips a repaint that comes within 100 ms of the
 * previous one unless it is forced. finish erases the line and must come before other output to
 * the same terminal; the destructor calls it.
 */
#include "cli/ProgressLine.h"

#include "cli/ByteSize.h"
#include "cli/TerminalText.h"

#include <algorithm>
#include <ostream>

namespace tavelin::cli {

ProgressLine::ProgressLine(std::ostream& err, bool enabled, const std::atomic<bool>& stop)
    : err_(err), enabled_(enabled), stop_(stop) {}

ProgressLine::~ProgressLine() {
    finish();
}

void ProgressLine::surveyFinished(const SurveyTotals& totals) {
    totals_ = totals;
    // Forced, so the totals show at once instead of waiting for the next file.
    draw(true);
}

void ProgressLine::fileDone(const RunProgress& progress) {
    progress_ = progress;
    draw(false);
}

void ProgressLine::folderEntered(const RunProgress& progress) {
    progress_ = progress;
    draw(false);
}

void ProgressLine::filePlaced(const std::string& source, const std::string& destination,
                              const std::string& keptVersion) {
    if (list_ == nullptr) {
        return;
    }
    // The list and the progress line may share one terminal: the line goes, the entry is
    // written, the line comes back with the next figures.
    const bool redraw = drawn_;
    finish();
    if (!keptVersion.empty()) {
        *list_ << "kept " << TerminalText::escape(destination) << " as "
               << TerminalText::escape(keptVersion) << "\n";
    }
    *list_ << TerminalText::escape(source) << " -> " << TerminalText::escape(destination) << "\n"
           << std::flush;
    // Redraws only if a line was showing before, so a disabled line, or one not yet drawn, stays
    // absent.
    if (redraw) {
        draw(true);
    }
}

void ProgressLine::bytesWritten(std::int64_t bytes) {
    written_ = bytes;
    draw(false);
}

bool ProgressLine::stopRequested() const {
    return stop_.load(std::memory_order_relaxed);
}

void ProgressLine::draw(bool force) {
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The first call always draws, because lastDraw_ starts at the clock's epoch. Example: updates
    // at 0, 40 and 120 ms draw at 0 and 120.
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) {
        return;
    }
    lastDraw_ = now;
    drawn_ = true;
    // Written data moves the figure while a large file is copied; placed files never lag it.
    const std::int64_t bytes = std::max(written_, progress_.bytesCopied);
    err_ << "\r\033[K files " << progress_.filesLooked << " of " << totals_.totalFiles
         << ", copied " << progress_.filesCopied << ", " << ByteSize::text(bytes, rawBytes_)
         << " of " << ByteSize::text(totals_.totalSize, rawBytes_) << std::flush;
}

void ProgressLine::finish() {
    if (drawn_) {
        err_ << "\r\033[K" << std::flush;
        drawn_ = false;
    }
}

} // namespace tavelin::cli
