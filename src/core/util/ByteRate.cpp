#include "core/util/ByteRate.h"

#include <cctype>

namespace tavelin {

std::optional<std::int64_t> ByteRate::parse(std::string_view text) {
    // Digits, at most one point with digits after it, then at most one unit letter.
    std::size_t i = 0;
    std::int64_t whole = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
        if (whole > kMax) {
            return std::nullopt;
        }
        whole = whole * 10 + (text[i++] - '0');
    }
    if (i == 0) {
        return std::nullopt;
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
            return std::nullopt;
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
            return std::nullopt;
        }
        ++i;
    }
    if (i != text.size() || whole > kMax / unit) {
        return std::nullopt;
    }
    const std::int64_t rate = whole * unit + fraction * unit / 1'000'000;
    if (rate > kMax) {
        return std::nullopt;
    }
    if (rate == 0 && (whole != 0 || fraction != 0)) {
        return std::nullopt; // less than one byte a second is no rate
    }
    return rate;
}

std::string ByteRate::typed(std::int64_t bytesPerSecond) {
    if (bytesPerSecond <= 0) {
        return {};
    }
    // The largest unit that divides the rate exactly, so the text reads back as typed.
    for (const auto& [shift, letter] :
         {std::pair{30, 'G'}, std::pair{20, 'M'}, std::pair{10, 'K'}}) {
        const std::int64_t unit = std::int64_t{1} << shift;
        if (bytesPerSecond % unit == 0) {
            return std::to_string(bytesPerSecond / unit) + letter;
        }
    }
    return std::to_string(bytesPerSecond);
}

} // namespace tavelin
