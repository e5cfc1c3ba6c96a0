/*
 * Splits a ";"-separated text into name patterns and path patterns, then decides for each entry
 * whether a run leaves it out. excludes() makes one lowered ASCII copy of the folder and name when
 * it can. matchesAny() asks each pattern's quickMatch on that byte text first, and folds the text
 * into a FoldedBuffer for the full matcher only when some answer is Unknown or no ASCII copy
 * exists. excludesPath() splits a path at its last slash, and leavesOutFile() tests each enclosing
 * folder before the file.
 */
#include "core/copy/ExclusionRules.h"

#include "core/copy/CaseFold.h"

#include <array>

namespace tavelin {

namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// No dot after the first character: a leading dot names a hidden file, not an extension.
bool hasNoExtension(std::string_view name) {
    // ".bashrc", "" and "x" count as having no extension, while "a.txt" has one, since the search
    // for a dot starts at index 1.
    return name.size() <= 1 || name.find('.', 1) == std::string_view::npos;
}

// Folded text on the stack for the usual lengths: this runs for every entry a run looks at.
class FoldedBuffer {
  public:
    void add(std::string_view s) {
        CaseFold::forEach(s, [this](char32_t c) { add(c); });
    }
    // Past 512 code points, the inline contents are copied to spill_ once and every later
    // character goes there; view() then reads spill_ only.
    void add(char32_t c) {
        if (length_ < inline_.size()) {
            inline_[length_] = c;
        } else {
            if (spill_.empty()) {
                spill_.assign(inline_.begin(), inline_.end());
            }
            spill_.push_back(c);
        }
        ++length_;
    }
    std::u32string_view view() const {
        return spill_.empty() ? std::u32string_view(inline_.data(), length_)
                              : std::u32string_view(spill_);
    }

  private:
    std::array<char32_t, 512> inline_;
    std::size_t length_ = 0;
    std::u32string spill_;
};

// A path lowered in place, while it is ASCII and short.
class LoweredAscii {
  public:
    // False once the text holds a byte that is not ASCII or grows too long.
    bool add(std::string_view s) {
        // The length is checked before any byte of `s` is written, so a piece that is too long
        // fails whole; the caller drops the buffer on any false.
        if (length_ + s.size() > buffer_.size()) {
            return false;
        }
        for (const char c : s) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x80) {
                return false;
            }
            // Only A–Z change; every other ASCII byte is kept as it is.
            buffer_[length_++] = static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
        }
        return true;
    }
    std::string_view view() const { return {buffer_.data(), length_}; }

  private:
    std::array<char, 1024> buffer_;
    std::size_t length_ = 0;
};

} // namespace

// `<=` lets the piece after the last ";" be read, and an empty text becomes empty rules. For "a;;b
// " the pieces are "a", "" and "b", and the empty one is skipped; the first pattern that is
// refused ends the parse.
Result<ExclusionRules> ExclusionRules::parse(std::string_view text) {
    ExclusionRules rules;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view one = trimBlanks(text.substr(start, end - start));
        start = end + 1;
        if (one.empty()) {
            continue;
        }
        auto pattern = ExclusionPattern::parse(one);
        if (!pattern) {
            return std::unexpected(pattern.error());
        }
        // Stays false while every anchored pattern ends in "/", so files never pay for the path
        // patterns.
        rules.pathsForFiles_ =
            rules.pathsForFiles_ || (pattern->anchored() && !pattern->foldersOnly());
        (pattern->anchored() ? rules.paths_ : rules.names_).push_back(std::move(*pattern));
    }
    return rules;
}

bool ExclusionRules::excludes(std::string_view folder, std::string_view name, bool isFolder) const {
    if (empty()) {
        return false;
    }
    const bool noExtension = hasNoExtension(name);
    // Path patterns apply to folders, and to files only when some path pattern can match a file.
    const bool withPaths = !paths_.empty() && (isFolder || pathsForFiles_);
    // Most names and patterns are ASCII: lowered once (the name is the path's end), compared
    // as bytes, folded only when a pattern needs it.
    LoweredAscii lowered;
    // The folder goes into the buffer only when path patterns will run. With them, folder "Photos"
    // and name "IMG.JPG" become "photos/img.jpg", and loweredName is its last 7 bytes.
    const bool ascii =
        (!withPaths || folder.empty() || (lowered.add(folder) && lowered.add("/"))) &&
        lowered.add(name);
    const std::string_view path = lowered.view();
    const std::string_view loweredName = path.substr(path.size() - (ascii ? name.size() : 0));
    if (!names_.empty() &&
        matchesAny(names_, {}, name, ascii ? &loweredName : nullptr, isFolder, noExtension)) {
        return true;
    }
    return withPaths &&
           matchesAny(paths_, folder, name, ascii ? &path : nullptr, isFolder, noExtension);
}

bool ExclusionRules::matchesAny(const std::vector<ExclusionPattern>& patterns,
                                std::string_view folder, std::string_view name,
                                const std::string_view* lowered, bool isFolder, bool noExtension) {
    // Without ASCII text the quick pass is skipped and the folded pass must run.
    bool unknown = lowered == nullptr;
    for (const auto& p : patterns) {
        if (lowered == nullptr || (!isFolder && p.foldersOnly())) {
            continue;
        }
        const auto answer = p.quickMatch(*lowered, noExtension);
        if (answer == ExclusionPattern::Answer::Yes) {
            return true;
        }
        // A Yes returns at once, and one Unknown is enough to force folding after the loop.
        unknown = unknown || answer == ExclusionPattern::Answer::Unknown;
    }
    // Every quick answer was No: decided without folding.
    if (!unknown) {
        return false;
    }
    FoldedBuffer folded;
    if (!folder.empty()) {
        folded.add(folder);
        folded.add(U'/');
    }
    folded.add(name);
    // This pass tries every pattern again, including those that answered No quickly.
    for (const auto& p : patterns) {
        if ((isFolder || !p.foldersOnly()) && p.matches(folded.view(), noExtension)) {
            return true;
        }
    }
    return false;
}

bool ExclusionRules::excludesPath(std::string_view relative, bool isFolder) const {
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string_view::npos) {
        // A path without a slash is a name at the root.
        return excludes({}, relative, isFolder);
    }
    return excludes(relative.substr(0, slash), relative.substr(slash + 1), isFolder);
}

bool ExclusionRules::leavesOutFile(std::string_view relative) const {
    if (empty()) {
        return false;
    }
    // For "a/b/c.txt" this tests "a" and "a/b" as folders, then "a/b/c.txt" as a file, and stops
    // at the first match.
    for (std::size_t slash = relative.find('/'); slash != std::string_view::npos;
         slash = relative.find('/', slash + 1)) {
        if (excludesPath(relative.substr(0, slash), true)) {
            return true;
        }
    }
    return excludesPath(relative, false);
}

} // namespace tavelin
