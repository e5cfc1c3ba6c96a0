#include "cli/TerminalText.h"

#include "cli/Utf8.h"

#include <cstdio>
#include <unicode/uchar.h>

namespace tavelin::cli {

namespace {

std::string hex(unsigned char byte) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\x%02x", byte);
    return buf;
}

bool isC1Control(std::string_view text, std::size_t i, std::size_t len) {
    return len == 2 && static_cast<unsigned char>(text[i]) == 0xC2 &&
           static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

// The code point of the well-formed sequence of `len` bytes at text[i].
UChar32 codePointAt(std::string_view text, std::size_t i, std::size_t len) {
    const auto byte = [&](std::size_t k) { return static_cast<UChar32>(text[i + k]) & 0xFF; };
    switch (len) {
    case 1:
        return byte(0);
    case 2:
        return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
        return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
        return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
               (byte(3) & 0x3F);
    }
}

// Columns of one printable character, as terminals count them (the wcwidth conventions).
std::size_t columnsOf(UChar32 c) {
    if (c == 0xAD) {
        return 1; // the soft hyphen is shown
    }
    const auto category = u_charType(c);
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
        category == U_FORMAT_CHAR || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
        return 0; // accents, joiners, variation selectors, zero width space
    }
    const auto jamo = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
    if (jamo == U_HST_VOWEL_JAMO || jamo == U_HST_TRAILING_JAMO) {
        return 0; // they join the leading consonant before them into one syllable
    }
    const auto eastAsian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ? 2 : 1;
}

// One step through the text as escape() prints it: the bytes taken and the columns shown.
struct Step {
    std::size_t bytes;
    std::size_t columns;
};

Step stepAt(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t len = Utf8::sequenceAt(text, i);
    if (len == 0) {
        return {1, 4}; // \xNN
    }
    if (byte == '\n' || byte == '\t') {
        return {1, 2}; // \n, \t
    }
    if (byte < 0x20 || byte == 0x7f) {
        return {1, 4};
    }
    if (byte < 0x80) {
        return {1, 1};
    }
    if (isC1Control(text, i, len)) {
        return {2, 8};
    }
    return {len, columnsOf(codePointAt(text, i, len))};
}

} // namespace

std::string TerminalText::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t len = Utf8::sequenceAt(text, i);
        if (len == 0) {
            out += hex(byte);
            ++i;
        } else if (byte == '\n') {
            out += "\\n";
            ++i;
        } else if (byte == '\t') {
            out += "\\t";
            ++i;
        } else if (byte < 0x20 || byte == 0x7f) {
            out += hex(byte);
            ++i;
        } else if (isC1Control(text, i, len)) {
            // C1 controls (U+0080 to U+009F): some terminals act on them as on escapes.
            out += hex(byte) + hex(static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::size_t TerminalText::width(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Step s = stepAt(text, i);
        n += s.columns;
        i += s.bytes;
    }
    return n;
}

std::string TerminalText::shorten(std::string_view text, std::size_t columns) {
    if (columns == 0 || width(text) <= columns) {
        return std::string(text);
    }
    const std::size_t room = columns - 1; // "…" takes the last column
    std::size_t used = 0;
    std::size_t end = 0;
    // Marks of no width after the last character that fits still belong to it.
    while (end < text.size()) {
        const Step s = stepAt(text, end);
        if (used + s.columns > room) {
            break;
        }
        used += s.columns;
        end += s.bytes;
    }
    return std::string(text.substr(0, end)) + "\xE2\x80\xA6"; // …
}

} // namespace tavelin::cli
