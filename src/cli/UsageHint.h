#pragma once

#include <iosfwd>
#include <string>

namespace tavelin::cli {

// A usage error as one line: what is wrong, then where to read how it is done, instead of the
// whole help, which would hide the line at fault.
class UsageHint {
  public:
    // "tavelin-cli COMMAND: MESSAGE", then "Try 'tavelin-cli help COMMAND'"
    // `command` may be "tasks add": the hint names its first word.
    static void print(std::ostream& err, const std::string& command, const std::string& message);
};

} // namespace tavelin::cli
