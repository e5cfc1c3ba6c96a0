#pragma once

#include "core/util/Error.h"
#include "core/util/Instant.h"

#include <string>

namespace tavelin::cli {

// --as-of "YYYY-MM-DD HH:MM[:SS]": a local wall-clock time, to the second.
class AsOfTime {
  public:
    static Result<Instant> parse(const std::string& text);
};

} // namespace tavelin::cli
