#pragma once

#include <string>
#include <vector>

namespace tavelin {

// The names of one source folder that a destination which ignores case would take for one:
// "Report.txt" and "report.txt". Copying both would write one over the other there, so none of
// them is copied.
class CaseClashes {
  public:
    struct Clash {
        std::size_t index; // into the names given
        std::string other; // another name it clashes with (the first in byte order)
    };

    // Every name that clashes with another, in the order given.
    static std::vector<Clash> find(const std::vector<std::string>& names);
};

} // namespace tavelin
