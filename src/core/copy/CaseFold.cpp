/*
 * Decodes one UTF-8 character and applies ICU's default simple case folding to one character.
 */
#include "core/copy/CaseFold.h"

#include <unicode/uchar.h>

namespace tavelin {

char32_t CaseFold::foldOne(char32_t c) {
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

std::size_t CaseFold::decodeOne(std::string_view s, std::size_t i, char32_t& c) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte alone; an ASCII byte or a continuation byte (0x80 to
    // 0xBF) gives 0, which is invalid.
    const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    c = len == 4 ? lead & 0x07 : len == 3 ? lead & 0x0F : lead & 0x1F;
    // A lead byte of 0xF5 or above could only start a value past 0x10FFFF.
    bool valid = len != 0 && i + len <= s.size() && lead < 0xF5;
    for (std::size_t k = 1; valid && k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        valid = (b & 0xC0) == 0x80;
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms and surrogates are not characters either.
    valid = valid && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) &&
            c >= (len == 2   ? 0x80u
                  : len == 3 ? 0x800u
                             : 0x10000u);
    // Zero on any failure, so the caller treats the lead byte as a stray byte. For example, C0 80
    // decodes to 0, below 0x80, and is refused as overlong.
    return valid ? len : 0;
}

} // namespace tavelin
