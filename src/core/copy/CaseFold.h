#pragma once

#include <string>
#include <string_view>

namespace tavelin {

// Names compared without regard to case, in every script: UTF-8 decoded and folded one
// character for one (Unicode simple case folding). Bytes that are not UTF-8 stand for
// themselves, above every character, so that they only ever equal the same byte.
class CaseFold {
  public:
    static constexpr char32_t kStrayByte = 0x110000;
    // Above every character and stray byte: free for a matcher's own symbols.
    static constexpr char32_t kFirstFree = kStrayByte + 0x100;

    // Hands each folded character of `s` to `out`, in order.
    template <class Out> static void forEach(std::string_view s, Out&& out) {
        for (std::size_t i = 0; i < s.size();) {
            const auto lead = static_cast<unsigned char>(s[i]);
            if (lead < 0x80) {
                out(static_cast<char32_t>(lead >= 'A' && lead <= 'Z' ? lead - 'A' + 'a' : lead));
                ++i;
                continue;
            }
            i += decodeFolded(s, i, out);
        }
    }

    static std::u32string folded(std::string_view s) {
        std::u32string out;
        forEach(s, [&out](char32_t c) { out.push_back(c); });
        return out;
    }

  private:
    // One character that does not fit in a byte (or one stray byte) at `i`; its length.
    template <class Out>
    static std::size_t decodeFolded(std::string_view s, std::size_t i, Out& out) {
        char32_t c = 0;
        const std::size_t len = decodeOne(s, i, c);
        out(len == 0 ? kStrayByte + static_cast<unsigned char>(s[i]) : foldOne(c));
        return len == 0 ? 1 : len;
    }
    // 0 when the bytes at `i` are not a character.
    static std::size_t decodeOne(std::string_view s, std::size_t i, char32_t& c);
    static char32_t foldOne(char32_t c);
};

} // namespace tavelin
