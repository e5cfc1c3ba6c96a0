/*
 * Builds the version text from the macros set by the build; shortText joins major and minor, so 1
 * and 7 give "1.7".
 */
#include "core/util/Version.h"

namespace tavelin {

std::string Version::text() {
    return TAVELIN_VERSION_TEXT;
}

std::string Version::shortText() {
    return std::to_string(major()) + "." + std::to_string(minor());
}

} // namespace tavelin
