/*
 * Groups names by their case-folded form; each group with two or more names yields one clash per
 * member.
 */
#include "core/copy/CaseClashes.h"

#include "core/copy/CaseFold.h"

#include <algorithm>
#include <map>

namespace tavelin {

std::vector<CaseClashes::Clash> CaseClashes::find(const std::vector<std::string>& names) {
    // Maps each folded form to the indexes of the names that fold to it.
    std::map<std::u32string, std::vector<std::size_t>> byFolded;
    for (std::size_t i = 0; i < names.size(); ++i) {
        byFolded[CaseFold::folded(names[i])].push_back(i);
    }
    std::vector<Clash> clashes;
    for (const auto& [folded, members] : byFolded) {
        if (members.size() < 2) {
            continue;
        }
        // The group sorted by bytes, so that the "other" of each clash is always the lowest name
        // in byte order.
        std::vector<std::size_t> sorted = members;
        std::sort(sorted.begin(), sorted.end(),
                  [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
        for (const std::size_t i : members) {
            // Each name's partner is the lowest name, or the second lowest for the lowest name
            // itself. With "report.txt", "Report.txt" and "REPORT.TXT", the name "REPORT.TXT" gets
            // "Report.txt" and both others get "REPORT.TXT". Repeated identical names also clash,
            // since indexes are compared.
            const std::size_t other = sorted[0] != i ? sorted[0] : sorted[1];
            clashes.push_back({i, names[other]});
        }
    }
    // Put back in the order of the names given.
    std::sort(clashes.begin(), clashes.end(),
              [](const Clash& a, const Clash& b) { return a.index < b.index; });
    return clashes;
}

} // namespace tavelin
