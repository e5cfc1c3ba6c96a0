/*
 * Creates a private folder for each test under the system's temporary directory and turns relative
 * names into paths below it for writing, reading, listing and timing files. Every helper resolves
 * its name through path(), so all work stays below root_. The destructor first gives the owner
 * full rights on every subfolder, so that folders a test made read-only do not stop remove_all.
 * fileBytes reads any path, inside the tree or not.
 */
#include "tests/core/TempTree.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace tavelin::test {

TempTree::TempTree() {
    // mkdtemp replaces the six trailing X's in place, so the buffer has to be writable and end
    // with them.
    std::string templ = (fs::temp_directory_path() / "tavelin-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = templ;
}

TempTree::~TempTree() {
    std::error_code ec;
    // Undo read-only folders a test may have made, then remove everything.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // Symlinked folders are skipped so that the walk never changes rights outside the tree;
        // all errors go to ec, so the destructor never throws.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(root_, ec);
}

std::string TempTree::path(const std::string& relative) const {
    // An empty name gives the root itself, not the root with a trailing slash.
    return relative.empty() ? root_ : root_ + "/" + relative;
}

void TempTree::write(const std::string& relative, const std::string& content, std::int64_t mtime) {
    const fs::path p = path(relative);
    fs::create_directories(p.parent_path());
    {
        // The scope closes the stream before setMtime; a flush on close after the time is set
        // would change the time again.
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << content;
    }
    // A negative time, the default -1, keeps whatever time the write left.
    if (mtime >= 0) {
        setMtime(relative, mtime);
    }
}

void TempTree::mkdir(const std::string& relative) {
    fs::create_directories(path(relative));
}

bool TempTree::exists(const std::string& relative) const {
    struct stat st {};
    // lstat means a dangling symlink still counts as present.
    return ::lstat(path(relative).c_str(), &st) == 0;
}

std::string TempTree::read(const std::string& relative) const {
    return fileBytes(path(relative));
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::int64_t TempTree::mtime(const std::string& relative) const {
    struct stat st {};
    // Unlike setMtime, this follows a symlink; a missing file gives -1.
    if (::stat(path(relative).c_str(), &st) != 0) {
        return -1;
    }
    return st.st_mtim.tv_sec;
}

void TempTree::setMtime(const std::string& relative, std::int64_t mtime) {
    // Access and modification time both become mtime, with zero nanoseconds.
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::string TempTree::list(const std::string& relative) const {
    std::vector<std::string> names;
    std::error_code ec;
    // Errors end the loop without a throw, so a missing folder lists as "".
    for (const auto& e : fs::directory_iterator(path(relative), ec)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) {
        // Names are joined by single spaces, e.g. {"sub", "a.txt"} gives "a.txt sub".
        out += (out.empty() ? "" : " ") + n;
    }
    return out;
}

int TempTree::fileCount() const {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // Folders are not counted, at any depth.
        n += it->is_regular_file(ec) ? 1 : 0;
    }
    return n;
}

} // namespace tavelin::test
