#pragma once

#include "core/copy/RunResult.h"
#include "core/util/LocalDateTime.h"

#include <string>

namespace tavelin::cli {

// The summary line of a run as the command line prints it: the window's words, the size in
// binary units (or in Bytes with --bytes), and the failed count whenever a file failed.
class SummaryLine {
  public:
    static std::string text(const LocalDateTime& when, const RunResult& result, bool rawBytes);
};

} // namespace tavelin::cli
