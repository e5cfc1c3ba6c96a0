/*
 * Takes the umask from the Umask line of /proc/self/status, as octal, without changing it.
 */
#include "core/util/ProcessUmask.h"

#include "core/util/UniqueFd.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tavelin {

mode_t ProcessUmask::read() {
    UniqueFd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char buffer[4096];
    const ssize_t n = fd ? ::read(fd.get(), buffer, sizeof buffer - 1) : -1;
    if (n <= 0) {
        return static_cast<mode_t>(-1);
    }
    buffer[n] = '\0';
    // The newline in front makes only a line start match. Adding 7 skips past "\nUmask:", and
    // strtoul skips the blank before the digits.
    const char* line = std::strstr(buffer, "\nUmask:");
    return line != nullptr ? static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8))
                           : static_cast<mode_t>(-1);
}

} // namespace tavelin
