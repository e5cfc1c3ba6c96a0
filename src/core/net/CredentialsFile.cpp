/*
 * Opens a login file and refuses it unless the opened file is a regular file owned by the
 * effective user with no group or other permission bits, then reads it whole and turns its
 * key=value lines into a Login. Both check and read go through openChecked, so every refusal
 * applies to both alike; only read goes on to read and parse the text.
 */
#include "core/net/CredentialsFile.h"

#include "core/util/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {

namespace {

constexpr const char* kOperation = "cannot use the credentials file";

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

Result<UniqueFd> openChecked(const std::string& path) {
    // O_NOFOLLOW fails on a symlink as the last path part, and fstat below inspects this
    // descriptor, so the file checked is the one read; O_NONBLOCK keeps a FIFO from blocking the
    // open until the S_ISREG check refuses it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        return fail(describeErrno(kOperation, path, errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return fail(describeErrno(kOperation, path, errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(describe(kOperation, path, "not a regular file"));
    }
    if (st.st_uid != ::geteuid()) {
        return fail(describe(kOperation, path, "it belongs to another user"));
    }
    // Any group or other bit refuses the file: mode 0640 fails, while 0600 and 0400 pass.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return fail(describe(kOperation, path,
                             "others can read or change it; make it private (chmod 600)"));
    }
    return fd;
}

} // namespace

Result<void> CredentialsFile::check(const std::string& path) {
    auto fd = openChecked(path);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    return {};
}

Result<Login> CredentialsFile::read(const std::string& path) {
    auto fd = openChecked(path);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) {
                continue;
            }
            return fail(describeErrno(kOperation, path, errno));
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each append, so a file of exactly 65536 bytes is accepted and one byte
        // more is refused.
        if (text.size() > 65536) {
            return fail(describe(kOperation, path, "too large for a login"));
        }
    }
    Login login;
    bool hasUser = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline has end == npos: substr takes all of rest, and rest is
        // emptied so the loop stops.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Only a trailing CR is stripped here, so a CRLF file leaves no CR on the password, which
        // is otherwise kept untrimmed.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        // A line is a comment only when '#' is its first non-blank character; "user=a#b" keeps
        // "a#b" as the user.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            // Lines without '=' are skipped silently, as are unknown keys below; a repeated key
            // keeps its last value.
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, eq));
        // The value is taken as written: a password may begin or end with a space.
        const std::string_view value = line.substr(eq + 1);
        if (key == "username" || key == "user") {
            login.user = std::string(trimmed(value));
            hasUser = true;
        } else if (key == "password" || key == "pass") {
            login.password = std::string(value);
        } else if (key == "domain" || key == "dom" || key == "workgroup") {
            login.domain = std::string(trimmed(value));
        }
    }
    // "username=" with an empty value sets hasUser but leaves user empty, so it is refused like a
    // missing line.
    if (!hasUser || login.user.empty()) {
        return fail(describe(kOperation, path, "it has no username= line"));
    }
    return login;
}

} // namespace tavelin
