#pragma once

#include <cstdint>
#include <functional>

namespace tavelin {

// Compares the bytes of two open files from their start, reading both in large sequential
// chunks and telling the kernel not to keep what was read (a verification must not push the
// user's working files out of the cache).
class ContentCompare {
  public:
    enum class Outcome { Equal, Differ, FirstUnreadable, SecondUnreadable, Stopped };
    struct Result {
        Outcome outcome = Outcome::Equal;
        int error = 0; // errno of the read that failed
    };
    // Called after each chunk with the bytes read from both files so far; true stops.
    using Progress = std::function<bool(std::int64_t)>;

    static Result compare(int first, int second, const Progress& progress = {});
};

} // namespace tavelin
