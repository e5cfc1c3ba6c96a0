/*
 * Parses --limit-rate values with ByteRate and formats a rate back as a size per second.
 */
#include "cli/WriteRate.h"

#include "cli/ByteSize.h"
#include "cli/TerminalText.h"
#include "core/util/ByteRate.h"

namespace tavelin::cli {

Result<std::int64_t> WriteRate::parse(const std::string& text) {
    const auto rate = ByteRate::parse(text);
    if (!rate) {
        // The refused text is escaped because it is echoed to the terminal.
        return fail("--limit-rate takes bytes per second with K, M or G (5M = 5 MiB/s, 500K), "
                    "not '" +
                    TerminalText::escape(text) + "'");
    }
    return *rate;
}

std::string WriteRate::text(std::int64_t bytesPerSecond, bool raw) {
    // Zero and any negative value both print as "none".
    if (bytesPerSecond <= 0) {
        return "none";
    }
    return ByteSize::text(bytesPerSecond, raw) + "/s";
}

} // namespace tavelin::cli
