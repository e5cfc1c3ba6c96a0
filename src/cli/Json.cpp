/*
 * Builds JSON text for the --json outputs. quote turns raw bytes into a JSON string literal.
 * printError and printFailures write whole values through JsonObject, which calls quote for every
 * key and text. quote copies runs of printable ASCII in one append, passes multi-byte UTF-8
 * through unchanged, escapes quotes, backslashes and control bytes, and maps a byte that starts no
 * UTF-8 sequence to a lone-surrogate escape.
 */
#include "cli/Json.h"

#include "cli/JsonKeys.h"
#include "cli/JsonObject.h"
#include "cli/Utf8.h"

#include <cstdio>
#include <ostream>

namespace tavelin::cli {

std::string Json::quote(std::string_view text) {
    std::string out = "\"";
    char buf[8];
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        // Most names are plain ASCII: take such a stretch in one piece.
        std::size_t plain = i;
        // Whether char is signed or not, a byte at 0x80 or above fails one of these range tests
        // and leaves the fast path.
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7f &&
               text[plain] != '"' && text[plain] != '\\') {
            ++plain;
        }
        if (plain > i) {
            out.append(text.substr(i, plain - i));
            i = plain;
            continue;
        }
        const char c = text[i];
        // sequenceAt gives the length of the UTF-8 sequence starting at i, or 0 when none starts
        // there. A length of 1 goes on to the switch, where the escape is chosen.
        const std::size_t len = Utf8::sequenceAt(text, i);
        if (len == 0) {
            // Not UTF-8: the byte as a lone low surrogate, U+DC80 to U+DCFF, so the name can be
            // restored exactly (no text that is UTF-8 ever holds one).
            std::snprintf(buf, sizeof buf, "\\udc%02x", static_cast<unsigned char>(c));
            out += buf;
            ++i;
            continue;
        }
        if (len > 1) {
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                out += buf;
            } else {
                out += c;
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

// Writes one line holding {"error":"..."}. close() writes the brace before the newline, so the
// destructor adds nothing after it.
void Json::printError(std::ostream& out, std::string_view message) {
    JsonObject(out).text(JsonKeys::kError, message).close();
    out << "\n";
}

// No newline is written: the array is a value inside an enclosing object, which is how
// JsonObject::failures uses it. Each element's temporary JsonObject closes itself at the end of
// its statement, before the next comma is written.
void Json::printFailures(std::ostream& out, const std::vector<FileFailure>& failures) {
    out << "[";
    for (std::size_t i = 0; i < failures.size(); ++i) {
        out << (i ? "," : "");
        JsonObject(out)
            .text(JsonKeys::kPath, failures[i].path)
            .text(JsonKeys::kError, failures[i].reason);
    }
    out << "]";
}

} // namespace tavelin::cli
