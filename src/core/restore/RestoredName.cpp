/*
 * Builds the beside name by inserting " (restored " + local stamp + ")" into the name, handing the
 * counter on to StampedName.
 */
#include "core/restore/RestoredName.h"

#include "core/util/StampedName.h"

namespace tavelin {

std::string RestoredName::beside(std::string_view name, std::time_t modified, int counter) {
    return StampedName::insert(name, " (restored " + StampedName::localStamp(modified) + ")",
                               counter);
}

} // namespace tavelin
