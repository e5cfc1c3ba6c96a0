#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tavelin::test {

// A kernel setting under /proc/sys lowered for one test and put back however the test ends.
// Needs root; `problem()` says why not, for the test to skip.
class LoweredSysctl {
  public:
    LoweredSysctl(std::string path, long value) : path_(std::move(path)) {
        const std::string old = readText();
        if (old.empty()) {
            problem_ = "cannot read " + path_;
            return;
        }
        old_ = old;
        if (!writeText(std::to_string(value))) {
            problem_ = "the kernel refuses to change " + path_ + ": " + std::strerror(errno);
            return;
        }
        changed_ = true;
    }
    ~LoweredSysctl() { restore(); }
    LoweredSysctl(const LoweredSysctl&) = delete;
    LoweredSysctl& operator=(const LoweredSysctl&) = delete;

    const std::string& problem() const { return problem_; }
    void restore() {
        if (changed_) {
            writeText(old_);
            changed_ = false;
        }
    }

  private:
    std::string readText() const {
        char buffer[64] = {};
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return {};
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
    bool writeText(const std::string& text) const {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return ok;
    }

    std::string path_;
    std::string old_;
    std::string problem_;
    bool changed_ = false;
};

} // namespace tavelin::test
