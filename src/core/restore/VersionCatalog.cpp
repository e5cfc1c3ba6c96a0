#include "core/restore/VersionCatalog.h"

#include "core/copy/KeptVersions.h"
#include "core/copy/TempName.h"
#include "core/copy/VersionRecord.h"
#include "core/util/FolderListing.h"
#include "core/util/FolderPath.h"
#include "core/util/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace tavelin {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool isDotOrDotDot(const char* n) {
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

std::string joined(const std::string& a, const std::string& b) {
    return a.empty() ? b : FolderPath::join(a, b);
}

// `relative` inside `base`, one level at a time and never through a link. Returns the open
// folder, or -1 with errno; `file` is set when the last level is a regular file.
UniqueFd openBelow(int baseFd, const std::string& relative, std::string& lastName, bool& isFile) {
    UniqueFd dir(::fcntl(baseFd, F_DUPFD_CLOEXEC, 0));
    isFile = false;
    std::size_t start = 0;
    while (dir && start < relative.size()) {
        const auto slash = relative.find('/', start);
        const std::string name =
            relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? relative.size() : slash + 1;
        if (name.empty() || name == ".") {
            continue;
        }
        struct stat st {};
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return UniqueFd();
        }
        if (S_ISREG(st.st_mode) && start >= relative.size()) {
            lastName = name;
            isFile = true;
            return dir;
        }
        dir.reset(::openat(dir.get(), name.c_str(), kFolderFlags));
    }
    return dir;
}

// Every regular file below the open folder `fd` (at `relative`), folders entered without
// following links; temporaries and `skipAtTop` (in the folder walked first) are passed over.
// A file the listing calls regular is first offered without its status (nullptr); only when
// `onFile` returns false is it looked at and offered again with it.
template <typename OnFile>
void eachFile(int fd, const std::string& relative, std::string_view skipAtTop,
              const OnFile& onFile) {
    FolderListing listing(UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)));
    if (!listing.valid()) {
        return;
    }
    std::vector<std::string> folders;
    while (const dirent* e = listing.next()) {
        const char* n = e->d_name;
        if (isDotOrDotDot(n) || TempName::isTemp(n) || skipAtTop == n) {
            continue;
        }
        if (e->d_type == DT_REG && onFile(relative, n, nullptr)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            folders.emplace_back(n);
        } else if (S_ISREG(st.st_mode)) {
            onFile(relative, n, &st);
        }
    }
    for (const auto& f : folders) {
        UniqueFd sub(::openat(fd, f.c_str(), kFolderFlags));
        if (sub) {
            eachFile(sub.get(), joined(relative, f), {}, onFile);
        }
    }
}

// The current copies below the open folder `fd` (at `relative` in the destination `base`).
void currentFiles(int fd, const std::string& relative, const std::string& base,
                  std::vector<KeptCopy>& out) {
    eachFile(fd, relative, relative.empty() ? KeptVersions::kFolder : std::string_view(),
             [&](const std::string& folder, const char* n, const struct stat* st) {
                 if (st == nullptr) {
                     return false; // its times and size are needed
                 }
                 const std::string path = joined(folder, n);
                 out.push_back(KeptCopy{path, true, st->st_mtim, std::nullopt, st->st_size,
                                        FolderPath::join(base, path), st->st_mode & 07777});
                 return true;
             });
}

struct VersionWalk {
    std::string versionsPath;
    std::unordered_map<std::string, std::pair<VersionRecord, std::int64_t>> records;
    std::vector<KeptCopy>* out;
};

// The kept versions below the open versions folder `fd` (at `relative` inside it).
void keptFiles(int fd, const std::string& relative, const VersionWalk& w) {
    // A version the record describes needs no look of its own: the record has its times and
    // size.
    eachFile(fd, relative, relative.empty() ? KeptVersions::kRecord : std::string_view(),
             [&w](const std::string& folder, const char* n, const struct stat* st) {
                 const std::string version = joined(folder, n);
                 KeptCopy copy;
                 copy.stored = FolderPath::join(w.versionsPath, version);
                 if (const auto it = w.records.find(version); it != w.records.end()) {
                     const VersionRecord& r = it->second.first;
                     copy.path = r.original;
                     copy.modified = r.modified;
                     copy.kept = r.keptAt;
                     copy.size = r.size;
                     copy.sequence = it->second.second;
                     if (st != nullptr) {
                         copy.mode = st->st_mode & 07777;
                     }
                 } else if (st == nullptr) {
                     return false; // no record: its own times and size are needed
                 } else {
                     // Kept by a build that wrote no record: the version is the old file itself
                     // (its time and size), its second name was made when it was kept (its
                     // change time).
                     copy.path = joined(folder, VersionCatalog::originalName(n));
                     copy.mode = st->st_mode & 07777;
                     copy.modified = st->st_mtim;
                     copy.kept = st->st_ctim.tv_sec;
                     copy.size = st->st_size;
                     copy.sequence = st->st_ctim.tv_sec * 1'000'000'000LL + st->st_ctim.tv_nsec;
                 }
                 w.out->push_back(std::move(copy));
                 return true;
             });
}

std::string readAll(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string parentOf(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

bool inScope(const std::string& path, const std::string& scope) {
    return scope.empty() || path == scope ||
           (path.size() > scope.size() && path.starts_with(scope) && path[scope.size()] == '/');
}

bool newerFirst(const KeptCopy& a, const KeptCopy& b) {
    if (a.path != b.path) {
        return a.path < b.path;
    }
    if (a.current != b.current) {
        return a.current;
    }
    if (a.modified.tv_sec != b.modified.tv_sec) {
        return a.modified.tv_sec > b.modified.tv_sec;
    }
    if (a.modified.tv_nsec != b.modified.tv_nsec) {
        return a.modified.tv_nsec > b.modified.tv_nsec;
    }
    if (a.kept.value_or(0) != b.kept.value_or(0)) {
        return a.kept.value_or(0) > b.kept.value_or(0);
    }
    return a.sequence > b.sequence;
}

} // namespace

std::string VersionCatalog::originalName(std::string_view versionName) {
    static const std::regex form(R"(^(.*) \d{4}-\d{2}-\d{2} \d{6}(?: \(\d+\))?((?:\.[^.]*)?)$)");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(versionName.begin(), versionName.end(), m, form)) {
        return std::string(versionName);
    }
    return m[1].str() + m[2].str();
}

Result<std::vector<KeptCopy>> VersionCatalog::list(const std::string& base,
                                                   const std::string& relative) {
    UniqueFd baseFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!baseFd) {
        return fail(describeErrno("cannot open folder", base, errno));
    }
    std::vector<KeptCopy> copies;
    std::vector<KeptCopy> current;
    std::string fileName;
    bool isFile = false;
    // The current copies are walked on a thread of their own while the versions are read here.
    std::jthread currentWalk;
    if (UniqueFd fd = openBelow(baseFd.get(), relative, fileName, isFile); fd) {
        if (isFile) {
            struct stat st {};
            if (::fstatat(fd.get(), fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                current.push_back(KeptCopy{relative, true, st.st_mtim, std::nullopt, st.st_size,
                                           FolderPath::join(base, relative), st.st_mode & 07777});
            }
        } else {
            currentWalk = std::jthread([&current, &relative, &base, folder = std::move(fd)] {
                currentFiles(folder.get(), relative, base, current);
            });
        }
    }

    const std::string versionsPath = FolderPath::join(base, std::string(KeptVersions::kFolder));
    UniqueFd versions(
        ::openat(baseFd.get(), std::string(KeptVersions::kFolder).c_str(), kFolderFlags));
    if (versions) {
        VersionWalk kept{versionsPath, {}, &copies};
        if (UniqueFd record(::openat(versions.get(), std::string(KeptVersions::kRecord).c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            record) {
            const std::string text = readAll(record.get());
            kept.records.reserve(
                static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
            std::int64_t line = 0;
            for (std::size_t start = 0; start < text.size();) {
                ++line;
                auto end = text.find('\n', start);
                if (end == std::string::npos) {
                    end = text.size();
                }
                if (auto r =
                        VersionRecord::parse(std::string_view(text).substr(start, end - start))) {
                    // The name is the key; the walk needs only the rest of the record.
                    std::string version = std::move(r->version);
                    kept.records.insert_or_assign(std::move(version),
                                                  std::pair(std::move(*r), line));
                }
                start = end + 1;
            }
        }
        // Versions of a file lie in the mirror of its folder; of a folder, in its mirror.
        std::string mirror = isFile ? parentOf(relative) : relative;
        std::string ignored;
        bool mirrorIsFile = false;
        UniqueFd fd = openBelow(versions.get(), mirror, ignored, mirrorIsFile);
        if (!fd || mirrorIsFile) {
            // Not a folder there: the scope may be a file that is only among the versions.
            mirror = parentOf(relative);
            fd = openBelow(versions.get(), mirror, ignored, mirrorIsFile);
        }
        if (fd && !mirrorIsFile) {
            keptFiles(fd.get(), mirror, kept);
        }
    }
    if (currentWalk.joinable()) {
        currentWalk.join();
    }
    copies.insert(copies.end(), std::make_move_iterator(current.begin()),
                  std::make_move_iterator(current.end()));
    std::erase_if(copies, [&](const KeptCopy& c) { return !inScope(c.path, relative); });
    std::sort(copies.begin(), copies.end(), newerFirst);
    return copies;
}

} // namespace tavelin
