/*
 * Adds, removes and checks the session autostart entry at configHome_/autostart/Tavelin.desktop.
 * add creates the folder, writes the desktop entry to a ".tmp" file that only the user may access,
 * then renames it over the entry. The Exec value comes from execValue, which quotes and escapes
 * the program path. remove counts an already missing entry as success, and exists only stats the
 * path.
 */
#include "core/shell/AutostartEntry.h"

#include "core/util/FolderPath.h"
#include "core/util/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {

namespace {

// Partial writes continue from where they stopped and EINTR is retried; a write returning zero or
// an error ends with false.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

AutostartEntry::AutostartEntry(std::string configHome) : configHome_(std::move(configHome)) {}

std::string AutostartEntry::filePath() const {
    return configHome_ + "/autostart/Tavelin.desktop";
}

std::string AutostartEntry::execValue(const std::string& programPath) {
    // Inside double quotes the characters " ` $ and \ take a backslash; a string value then
    // doubles every backslash once more, and a literal % is written %%.
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    // Quotes are needed if any character of the path is in `reserved`.
    bool needsQuotes = false;
    for (char c : programPath) {
        needsQuotes = needsQuotes || reserved.find(c) != std::string::npos;
    }
    std::string quoted;
    for (char c : programPath) {
        // An unquoted path cannot hold a backslash, since backslash is reserved, so escaping
        // matters only inside quotes.
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        quoted += c;
    }
    std::string value;
    for (char c : (needsQuotes ? "\"" + quoted + "\"" : quoted)) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            value += "%%";
        } else {
            value += c;
        }
    }
    return value;
}

Result<void> AutostartEntry::add(const std::string& programPath) const {
    const std::string folder = configHome_ + "/autostart";
    // Every missing folder on the way to autostart is created first.
    if (const int err = FolderPath::makeFullPath(folder); err != 0) {
        return fail(describeErrno("cannot create folder", folder, err));
    }
    const std::string path = filePath();
    const std::string temp = path + ".tmp";
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Tavelin\n"
                             "Comment=Keeps destination folders up to date\n"
                             "Exec=" +
                             execValue(programPath) +
                             "\n"
                             "Icon=tavelin\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n";
    {
        // Only the user may read or change what starts with their session.
        UniqueFd out(
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        // The fchmod is needed because O_CREAT sets no mode on an existing temporary. errno is
        // saved before the unlink, which could change it.
        if (!out || ::fchmod(out.get(), 0600) != 0 || !writeAll(out.get(), text) ||
            out.close() != 0) {
            const int err = errno;
            ::unlink(temp.c_str());
            return fail(describeErrno("cannot write", temp, err));
        }
    }
    // rename replaces any existing entry in one step, so a reader sees either the old entry or the
    // whole new one.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail(describeErrno("cannot write", path, err));
    }
    return {};
}

// A missing entry (ENOENT) counts as removed.
Result<void> AutostartEntry::remove() const {
    if (::unlink(filePath().c_str()) != 0 && errno != ENOENT) {
        return fail(describeErrno("cannot remove", filePath(), errno));
    }
    return {};
}

// stat follows links and accepts any kind of file, so any existing target at the path counts.
bool AutostartEntry::exists() const {
    struct stat st {};
    return ::stat(filePath().c_str(), &st) == 0;
}

} // namespace tavelin
