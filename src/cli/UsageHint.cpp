/*
 * Prints a usage error on `err`, then a hint naming the help to read, which is the general help
 * when no command is given.
 */
#include "cli/UsageHint.h"

#include <ostream>

namespace tavelin::cli {

void UsageHint::print(std::ostream& err, const std::string& command, const std::string& message) {
    // The text up to the first space, or all of `command` when it has no space: "tasks add" gives
    // "tasks", and "" gives "".
    const std::string verb = command.substr(0, command.find(' '));
    err << "tavelin-cli" << (command.empty() ? "" : " " + command) << ": " << message << "\n"
        << (verb.empty() ? std::string("Try 'tavelin-cli --help'")
                         : "Try 'tavelin-cli help " + verb + "'")
        << "\n";
}

} // namespace tavelin::cli
