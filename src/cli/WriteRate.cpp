#include "cli/WriteRate.h"

#include "cli/ByteSize.h"
#include "cli/TerminalText.h"

#include <cctype>

namespace tavelin::cli {

Result<std::int64_t> WriteRate::parse(const std::string& text) {
    const auto refuse = [&text]() -> Result<std::int64_t> {
        return fail("--limit-rate takes bytes per second with K, M or G (5M = 5 MiB/s, 500K), "
                    "not '" +
                    TerminalText::escape(text) + "'");
    };
    // Digits, at most one point with digits after it, then at most one unit letter.
    std::size_t i = 0;
    std::int64_t whole = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
        if (whole > kMax) {
            return refuse();
        }
        whole = whole * 10 + (text[i++] - '0');
    }
    if (i == 0) {
        return refuse();
    }
    std::int64_t fraction = 0; // in millionths
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t first = i;
        std::int64_t scale = 100'000;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
            fraction += (text[i++] - '0') * scale;
            scale /= 10;
        }
        if (i == first) {
            return refuse();
        }
    }
    std::int64_t unit = 1;
    if (i < text.size()) {
        switch (std::toupper(static_cast<unsigned char>(text[i]))) {
        case 'K':
            unit = std::int64_t{1} << 10;
            break;
        case 'M':
            unit = std::int64_t{1} << 20;
            break;
        case 'G':
            unit = std::int64_t{1} << 30;
            break;
        default:
            return refuse();
        }
        ++i;
    }
    if (i != text.size() || whole > kMax / unit) {
        return refuse();
    }
    const std::int64_t rate = whole * unit + fraction * unit / 1'000'000;
    if (rate > kMax) {
        return refuse();
    }
    if (rate == 0 && (whole != 0 || fraction != 0)) {
        return refuse(); // less than one byte a second is no rate
    }
    return rate;
}

std::string WriteRate::text(std::int64_t bytesPerSecond, bool raw) {
    if (bytesPerSecond <= 0) {
        return "none";
    }
    return ByteSize::text(bytesPerSecond, raw) + "/s";
}

} // namespace tavelin::cli
