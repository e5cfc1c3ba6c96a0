/*
 * Compiles an exclusion pattern into one or two forms of case-folded symbols and matches folded
 * names or paths against them. parse() checks the text, strips a trailing '/' (folders only) and a
 * leading '/' (anchored), and builds each form with appendLevel. makeForm derives shortcuts: a
 * plain compare or a one-star prefix/suffix test, plus ASCII head and tail strings. quickMatch
 * tries those on lowered bytes and answers Unknown when only the full matcher can decide.
 * matches() goes through matchesForm, which falls back to the bit-set state machine in runMatcher.
 */
#include "core/copy/ExclusionPattern.h"

#include "core/copy/CaseFold.h"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

namespace tavelin {

namespace {

// The matcher's own symbols, above every character CaseFold gives.
constexpr char32_t kOne = CaseFold::kFirstFree;           // "?"
constexpr char32_t kStar = CaseFold::kFirstFree + 1;      // "*": within one name
constexpr char32_t kDeep = CaseFold::kFirstFree + 2;      // "**": across folders
constexpr char32_t kDeepStart = CaseFold::kFirstFree + 3; // before "**/": may stand for nothing

bool isStar(char32_t s) {
    return s == kStar || s == kDeep;
}

// Splits on every '/' and keeps empty pieces, so "a//b" gives a, "", b, and parse can refuse the
// empty level.
std::vector<std::string_view> levels(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        out.push_back(
            text.substr(start, slash == std::string_view::npos ? text.npos : slash - start));
        if (slash == std::string_view::npos) {
            return out;
        }
        start = slash + 1;
    }
}

void appendLevel(std::string_view level, bool last, std::u32string& out) {
    // A level of two or more stars alone is a deep wildcard. As the last level it becomes kDeep
    // only. Elsewhere it becomes kDeepStart, kDeep, '/', so that close() can skip the whole
    // triple.
    if (level.find_first_not_of('*') == std::string_view::npos && level.size() >= 2) {
        if (last) {
            out.push_back(kDeep); // "photos/**": everything below photos
        } else {
            out += {kDeepStart, kDeep, U'/'};
        }
        return;
    }
    for (std::size_t i = 0; i < level.size();) {
        if (level[i] == '*') {
            std::size_t run = level.find_first_not_of('*', i);
            run = run == std::string_view::npos ? level.size() : run;
            // A run of two or more stars inside a level also becomes kDeep, so "a**b" may cross
            // '/' while "a*b" may not.
            out.push_back(run - i >= 2 ? kDeep : kStar);
            i = run;
        } else if (level[i] == '?') {
            out.push_back(kOne);
            ++i;
        } else {
            std::size_t end = level.find_first_of("*?", i);
            end = end == std::string_view::npos ? level.size() : end;
            CaseFold::forEach(level.substr(i, end - i), [&out](char32_t c) { out.push_back(c); });
            i = end;
        }
    }
    if (!last) {
        out.push_back(U'/');
    }
}

Result<void> refuse(std::string_view text, const std::string& reason) {
    return fail("invalid exclusion pattern '" + std::string(text) + "': " + reason);
}

// A set of matcher states, one bit each.
class States {
  public:
    static constexpr std::size_t kWords = (ExclusionPattern::kMaxLength + 2) / 64 + 2;

    // words_ limits clear, empty and forEach to the words the count needs: 130 states use 3 words.
    explicit States(std::size_t count) : words_((count + 63) / 64) {}
    void clear() {
        for (std::size_t w = 0; w < words_; ++w) {
            bits_[w] = 0;
        }
    }
    void set(std::size_t i) { bits_[i / 64] |= std::uint64_t{1} << (i % 64); }
    bool has(std::size_t i) const { return (bits_[i / 64] >> (i % 64)) & 1; }
    bool empty() const {
        for (std::size_t w = 0; w < words_; ++w) {
            if (bits_[w] != 0) {
                return false;
            }
        }
        return true;
    }
    // Calls f(i) for every state, in rising order, also for those f itself adds above i.
    template <class F> void forEach(F&& f) {
        for (std::size_t w = 0; w < words_; ++w) {
            std::uint64_t done = 0;
            // m is recomputed from bits_ after each call, so a bit that f sets higher in the same
            // word is still visited. done keeps visited bits from repeating.
            for (std::uint64_t m = bits_[w]; m != 0; m = bits_[w] & ~done) {
                // m & (~m + 1) isolates the lowest set bit: m = 0b1100 gives 0b0100, which is
                // state 2 of this word.
                const std::uint64_t low = m & (~m + 1);
                done |= low;
                f(w * 64 + static_cast<std::size_t>(std::countr_zero(low)));
            }
        }
    }

  private:
    std::size_t words_;
    std::array<std::uint64_t, kWords> bits_{};
};

// Adds every state reached without reading a character.
void close(States& s, std::u32string_view symbols) {
    s.forEach([&](std::size_t i) {
        if (i >= symbols.size()) {
            return;
        }
        // A star may match nothing, so its next state is live too. Since forEach also visits
        // states added here, a kDeepStart reaches past its kDeep in the same pass.
        if (isStar(symbols[i])) {
            s.set(i + 1);
        } else if (symbols[i] == kDeepStart) {
            s.set(i + 1);
            s.set(i + 3); // "**/" as no folder level at all
        }
    });
}

} // namespace

Result<ExclusionPattern> ExclusionPattern::parse(std::string_view text) {
    if (text.empty()) {
        return std::unexpected(refuse(text, "it is empty").error());
    }
    if (text.size() > kMaxLength) {
        return std::unexpected(
            refuse(text.substr(0, 40),
                   "it is longer than any path (" + std::to_string(kMaxLength) + " bytes)")
                .error());
    }
    if (text.find('\\') != std::string_view::npos) {
        return std::unexpected(refuse(text, "use '/' between folder names, not '\\'").error());
    }
    ExclusionPattern p;
    std::string_view body = text;
    if (body.ends_with('/')) {
        p.foldersOnly_ = true;
        body.remove_suffix(1);
    }
    if (body.starts_with('/')) {
        p.anchored_ = true;
        body.remove_prefix(1);
    }
    // "/" or "//" leaves nothing after both strips and is refused here.
    if (body.empty()) {
        return std::unexpected(refuse(text, "it names no file or folder").error());
    }
    // A '/' inside the body anchors the pattern as a leading '/' does: "docs/a" and "/a" are
    // anchored, "a" is not.
    p.anchored_ = p.anchored_ || body.find('/') != std::string_view::npos;
    const auto parts = levels(body);
    for (const auto level : parts) {
        if (level.empty()) {
            return std::unexpected(refuse(text, "a folder name between two '/' is empty").error());
        }
        if (level == "." || level == "..") {
            return std::unexpected(
                refuse(text, "'" + std::string(level) + "' names no entry below the source")
                    .error());
        }
    }

    // Each form is every level but the last as given, then a possibly trimmed last level, all
    // under the same anchored_.
    const auto build = [&](std::string_view lastLevel, bool needsNoExtension) {
        std::u32string symbols;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            appendLevel(parts[i], false, symbols);
        }
        appendLevel(lastLevel, true, symbols);
        p.forms_.push_back(makeForm(std::move(symbols), needsNoExtension, p.anchored_));
    };
    const std::string_view last = parts.back();
    // "report.*" yields two forms, so "report.txt" and "report" both match. "x." yields "x",
    // usable only for names without an extension. A name ending ".." keeps its dots.
    if (last.size() >= 2 && last.ends_with(".*")) {
        build(last, false);
        build(last.substr(0, last.size() - 2), false); // "report.*" is also "report"
    } else if (last.size() >= 2 && last.ends_with('.') && !last.ends_with("..")) {
        build(last.substr(0, last.size() - 1), true); // "*." : names without an extension
    } else {
        build(last, false);
    }
    return p;
}

ExclusionPattern::Form ExclusionPattern::makeForm(std::u32string symbols, bool needsNoExtension,
                                                  bool anchored) {
    Form f;
    f.needsNoExtension = needsNoExtension;
    std::size_t stars = 0;
    std::size_t starAt = 0;
    bool plain = true;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const char32_t s = symbols[i];
        if (isStar(s)) {
            ++stars;
            starAt = i;
        } else if (s == kOne || s == kDeepStart || (anchored && s == U'/')) {
            plain = false;
        }
    }
    // Within one name "**" is "*": a name holds no "/".
    if (plain && stars <= 1 && (!anchored || stars == 0)) {
        f.simple = true;
        f.simpleStar = stars == 1;
        f.prefix = stars == 1 ? starAt : symbols.size();
        f.suffix = stars == 1 ? symbols.size() - starAt - 1 : 0;
    }
    f.symbols = std::move(symbols);
    // head is the literal symbols before the first special one, and tail those after the last: the
    // ends every candidate must start and finish with.
    const auto special = [](char32_t s) { return s >= CaseFold::kFirstFree; };
    std::size_t first = 0;
    while (first < f.symbols.size() && !special(f.symbols[first])) {
        ++first;
    }
    f.exact = first == f.symbols.size();
    std::size_t last = f.symbols.size();
    while (!f.exact && last > 0 && !special(f.symbols[last - 1])) {
        --last;
    }
    // The "/" of "**/" is not needed when "**/" stands for no level at all.
    if (!f.exact && last < f.symbols.size() && f.symbols[last] == U'/' &&
        f.symbols[last - 1] == kDeep && last >= 2 && f.symbols[last - 2] == kDeepStart) {
        ++last;
    }
    f.asciiEnds = true;
    // Only the literal ends must be ASCII, because they become bytes compared with the lowered
    // name. Otherwise head and tail stay empty.
    for (std::size_t i = 0; i < f.symbols.size() && f.asciiEnds; ++i) {
        if ((i < first || i >= last) && f.symbols[i] >= 0x80) {
            f.asciiEnds = false;
        }
    }
    if (f.asciiEnds) {
        for (std::size_t i = 0; i < first; ++i) {
            f.head.push_back(static_cast<char>(f.symbols[i]));
        }
        for (std::size_t i = f.exact ? f.symbols.size() : last; i < f.symbols.size(); ++i) {
            f.tail.push_back(static_cast<char>(f.symbols[i]));
        }
    }
    return f;
}

ExclusionPattern::Answer ExclusionPattern::quickMatch(std::string_view lowered,
                                                      bool noExtension) const {
    Answer answer = Answer::No;
    for (const auto& f : forms_) {
        if (f.needsNoExtension && !noExtension) {
            continue;
        }
        if (!f.asciiEnds) {
            // Bytes cannot judge this form, so the answer is Unknown, although a later form may
            // still return Yes.
            answer = Answer::Unknown;
            continue;
        }
        if (f.exact) {
            if (lowered == f.head) {
                return Answer::Yes;
            }
            continue;
        }
        // Length, head and tail are necessary for every non-exact form, so failing any one rules
        // the form out.
        if (lowered.size() < f.head.size() + f.tail.size() || !lowered.starts_with(f.head) ||
            !lowered.ends_with(f.tail)) {
            continue;
        }
        if (f.simple) {
            return Answer::Yes; // one star between them takes anything else
        }
        // Other wildcards between the ends need the full matcher.
        answer = Answer::Unknown;
    }
    return answer;
}

bool ExclusionPattern::matches(std::u32string_view folded, bool noExtension) const {
    for (const auto& f : forms_) {
        if ((!f.needsNoExtension || noExtension) && matchesForm(f, folded)) {
            return true;
        }
    }
    return false;
}

bool ExclusionPattern::matchesForm(const Form& f, std::u32string_view text) {
    if (!f.simple) {
        return runMatcher(f.symbols, text);
    }
    const std::u32string_view s = f.symbols;
    if (!f.simpleStar) {
        return text == s;
    }
    // The prefix and suffix must fit without overlapping, and the star takes the rest: "a*b"
    // against "ab" has size 2 ≥ 1+1 and matches with the star empty.
    return text.size() >= f.prefix + f.suffix &&
           text.substr(0, f.prefix) == s.substr(0, f.prefix) &&
           text.substr(text.size() - f.suffix) == s.substr(f.prefix + 1);
}

bool ExclusionPattern::runMatcher(std::u32string_view symbols, std::u32string_view text) {
    const std::size_t end = symbols.size();
    // One state per symbol plus the end state. a and b swap roles on each character.
    States a(end + 1);
    States b(end + 1);
    States* current = &a;
    States* next = &b;
    current->set(0);
    close(*current, symbols);
    for (const char32_t c : text) {
        next->clear();
        current->forEach([&](std::size_t i) {
            if (i >= end) {
                return;
            }
            const char32_t s = symbols[i];
            // kDeep stays live on any character, '/' included. kStar and kOne never consume '/',
            // so they stay within one level.
            if (s == kDeep || (s == kStar && c != U'/')) {
                next->set(i);
            } else if ((s == kOne && c != U'/') || s == c) {
                next->set(i + 1);
            }
        });
        close(*next, symbols);
        // With no live state, no later character can reach the end.
        if (next->empty()) {
            return false;
        }
        std::swap(current, next);
    }
    // The closure after each step lets trailing stars match nothing, so "a*" matches "a".
    return current->has(end);
}

} // namespace tavelin
