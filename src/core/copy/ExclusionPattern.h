#pragma once

#include "core/util/Error.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

// One pattern of what a run leaves out, matched against folded text (CaseFold). "*" and "?"
// stand for characters within one name, "**" for any run, "/" included; "**/" at the start
// of a folder level also stands for no level at all ("**/cache" is "cache" at any depth).
// The rules of file patterns hold for the last name: "*." is a name without an extension,
// a trailing ".*" also matches a name without one.
class ExclusionPattern {
  public:
    // Longer than any path below a source can be matched against.
    static constexpr std::size_t kMaxLength = 4096;

    // One pattern, blanks already trimmed. Refused when it can never name an entry.
    static Result<ExclusionPattern> parse(std::string_view text);

    // Holds a "/" other than a trailing one: matched against the path below the source root.
    // Otherwise against an entry's name, at any depth.
    bool anchored() const { return anchored_; }
    // A trailing "/": folders only.
    bool foldersOnly() const { return foldersOnly_; }

    // `folded`: the entry's name (or path below the root, when anchored) through CaseFold;
    // `noExtension`: the name has no extension.
    bool matches(std::u32string_view folded, bool noExtension) const;

    // The same for text that is ASCII only, letters lowered: decided without folding when the
    // pattern's fixed characters allow it (the usual case), else Unknown.
    enum class Answer { No, Yes, Unknown };
    Answer quickMatch(std::string_view lowered, bool noExtension) const;

  private:
    // One way the pattern can match: its symbols, and whether the name must lack an extension.
    struct Form {
        std::u32string symbols;
        bool needsNoExtension = false;
        // A literal, or a literal prefix and suffix around one star, tested without the
        // matcher: the common shapes ("*.tmp", "~$*", "node_modules").
        bool simple = false;
        bool simpleStar = false;
        std::size_t prefix = 0;
        std::size_t suffix = 0;
        // The fixed characters before the first and after the last wildcard, when ASCII: a
        // text that lacks them cannot match. `exact`: no wildcard at all.
        bool asciiEnds = false;
        bool exact = false;
        std::string head;
        std::string tail;
    };

    static Form makeForm(std::u32string symbols, bool needsNoExtension, bool anchored);
    static bool matchesForm(const Form& form, std::u32string_view text);
    static bool runMatcher(std::u32string_view symbols, std::u32string_view text);

    std::vector<Form> forms_;
    bool anchored_ = false;
    bool foldersOnly_ = false;
};

} // namespace tavelin
