#include "cli/SummaryLine.h"

#include "cli/ByteSize.h"

namespace tavelin::cli {

std::string SummaryLine::text(const LocalDateTime& when, const RunResult& result, bool rawBytes) {
    std::string line =
        "Last run @ " + when.display() + " -:- " + std::to_string(result.totals.totalFiles) +
        " Files Scaned -:- " + std::to_string(result.counters.filesCopied) +
        " Files copied -:- Copy Size = " + ByteSize::text(result.counters.bytesCopied, rawBytes);
    // A run with failures never reads like one that merely had nothing to copy.
    if (!result.failures.empty()) {
        line += " -:- " + std::to_string(result.failures.size()) + " Files failed";
    }
    return line;
}

} // namespace tavelin::cli
