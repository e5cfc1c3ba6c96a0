/*
 * Picks one copy per file from a list in which a file's copies stand next to each other. Each run
 * of equal paths is one file, and a file whose run yields no copy goes to noCopyBefore.
 */
#include "core/restore/RestoreChoice.h"

namespace tavelin {

namespace {

// Compares seconds first, then nanoseconds.
bool later(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

} // namespace

RestoreChoice RestoreChoice::choose(const std::vector<KeptCopy>& copies,
                                    std::optional<std::int64_t> asOf) {
    RestoreChoice choice;
    for (std::size_t i = 0; i < copies.size();) {
        std::size_t end = i;
        // Only neighbouring entries are grouped, so copies must arrive grouped by path.
        while (end < copies.size() && copies[end].path == copies[i].path) {
            ++end;
        }
        const KeptCopy* best = nullptr;
        for (std::size_t k = i; k < end; ++k) {
            const KeptCopy& c = copies[k];
            // Without a time every run yields a copy, so noCopyBefore stays empty.
            if (!asOf) {
                // The current copy, else the newest kept one.
                if (best == nullptr || (c.current && !best->current) ||
                    (!best->current && later(c.modified, best->modified))) {
                    best = &c;
                }
                continue;
            }
            // Only whole seconds are compared with asOf: a copy modified at 100.7 seconds counts
            // as at or before 100.
            if (c.modified.tv_sec > *asOf) {
                continue;
            }
            // Of two with one time the current copy wins: it is the same file, and in place.
            if (best == nullptr || later(c.modified, best->modified) ||
                (!later(best->modified, c.modified) && c.current && !best->current)) {
                // With asOf 100, a kept copy at 90 and the current copy at 120, the kept copy is
                // chosen. Of two kept copies with one time, the first listed stays.
                best = &c;
            }
        }
        if (best != nullptr) {
            choice.chosen.push_back(*best);
        } else {
            choice.noCopyBefore.push_back(copies[i].path);
        }
        i = end;
    }
    return choice;
}

} // namespace tavelin
