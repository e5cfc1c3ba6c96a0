#include "core/restore/RestoreWriter.h"

#include "core/copy/DestinationFolder.h"
#include "core/copy/FileOps.h"
#include "core/copy/RunObserver.h"
#include "core/restore/ContentCompare.h"
#include "core/restore/RestoredName.h"
#include "core/util/FolderPath.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Finished temporaries wait for one flush of the lot, as the copy run's do.
constexpr std::size_t kMaxPending = 1024;
constexpr std::int64_t kMaxPendingBytes = 256LL << 20;

std::string parentOf(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string nameOf(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// The file `name` in `dirFd` holds the bytes of the stored copy `stored`.
bool sameContent(int dirFd, const std::string& name, const std::string& stored, std::int64_t size) {
    UniqueFd here(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    UniqueFd copy(::open(stored.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!here || !copy || ::fstat(here.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != size) {
        return false;
    }
    return ContentCompare::compare(here.get(), copy.get()).outcome ==
           ContentCompare::Outcome::Equal;
}

} // namespace

RestoreWriter::RestoreWriter(FileOps& ops, RunObserver* observer,
                             const std::string& destinationBase, const std::string& target,
                             bool dryRun)
    : ops_(ops), observer_(observer), destinationBase_(destinationBase), target_(target),
      dryRun_(dryRun), counter_(std::random_device{}()) {}

Result<void> RestoreWriter::openTarget() {
    auto opened = DestinationFolder::open(target_, !dryRun_, 0755, ::geteuid());
    if (!opened.fd) {
        if (dryRun_ && opened.error == ENOENT) {
            folders_[""].missing = true;
            return {};
        }
        return fail(opened.reason.empty()
                        ? describeErrno("cannot restore into", target_, opened.error)
                        : opened.reason);
    }
    struct stat st {};
    ::fstat(opened.fd.get(), &st);
    Folder& root = folders_[""];
    root.dev = st.st_dev;
    root.fd = std::make_shared<UniqueFd>(std::move(opened.fd));
    return {};
}

void RestoreWriter::restore(const KeptCopy& copy) {
    const std::string to = FolderPath::join(target_, copy.path);
    Folder& folder = folderFor(parentOf(copy.path));
    const std::string name = nameOf(copy.path);
    if (!folder.unusable.empty()) {
        result_.failures.push_back({to, folder.unusable});
        return;
    }
    if (folder.missing) {
        wouldPlace(copy, to, false);
        return;
    }
    // What is there now decides: nothing, the same bytes, or something else to keep.
    struct stat st {};
    if (::fstatat(folder.fd->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(st.st_mode) && sameContent(folder.fd->get(), name, copy.stored, copy.size)) {
            ++result_.alreadyThere;
            return;
        }
        if (dryRun_) {
            const auto free = freeBesideName(folder, name, copy);
            if (free.empty()) {
                ++result_.alreadyThere;
            } else {
                wouldPlace(copy, FolderPath::join(parentOf(to), free), true);
            }
            return;
        }
        write(folder, name, copy, to, true);
    } else if (errno != ENOENT) {
        result_.failures.push_back({to, describeErrno("cannot read", to, errno)});
    } else if (dryRun_) {
        wouldPlace(copy, to, false);
    } else {
        write(folder, name, copy, to, false);
    }
}

void RestoreWriter::finish() {
    placePending();
    // The renames become durable before the restore is reported as done.
    for (const auto& [dev, fd] : written_) {
        if (const int err = ops_.flush(fd->get()); err != 0) {
            result_.failures.push_back({target_, describeErrno("cannot flush", target_, err)});
        }
    }
}

bool RestoreWriter::stopRequested() {
    if (!result_.stopped && observer_ != nullptr && observer_->stopRequested()) {
        result_.stopped = true;
    }
    return result_.stopped;
}

void RestoreWriter::fileDone() {
    ++progress_.filesLooked;
    if (observer_ != nullptr) {
        progress_.filesCopied = result_.restored + result_.beside;
        progress_.bytesCopied = result_.bytes;
        observer_->fileDone(progress_);
    }
}

RestoreWriter::Folder& RestoreWriter::folderFor(const std::string& relative) {
    if (auto it = folders_.find(relative); it != folders_.end()) {
        return it->second;
    }
    Folder& parent = folderFor(parentOf(relative));
    Folder folder;
    const std::string path = FolderPath::join(target_, relative);
    if (!parent.unusable.empty()) {
        folder.unusable = parent.unusable;
    } else if (parent.missing) {
        folder.missing = true;
    } else {
        open(parent, relative, path, folder);
    }
    return folders_.emplace(relative, std::move(folder)).first->second;
}

void RestoreWriter::open(const Folder& parent, const std::string& relative, const std::string& path,
                         Folder& folder) {
    const std::string name = nameOf(relative);
    UniqueFd fd(::openat(parent.fd->get(), name.c_str(), kFolderFlags));
    if (!fd && errno == ENOENT) {
        if (dryRun_) {
            folder.missing = true;
            return;
        }
        struct stat mirrored {};
        mode_t mode = 0755;
        if (::stat(FolderPath::join(destinationBase_, relative).c_str(), &mirrored) == 0) {
            mode = mirrored.st_mode & 07777;
        }
        mode |= S_IRWXU;
        if (::mkdirat(parent.fd->get(), name.c_str(), mode) == 0) {
            fd.reset(::openat(parent.fd->get(), name.c_str(), kFolderFlags));
            if (fd) {
                ::fchmod(fd.get(), mode); // the bits, not what the umask left of them
            }
        } else if (errno == EEXIST) {
            fd.reset(::openat(parent.fd->get(), name.c_str(), kFolderFlags));
        }
    }
    if (!fd) {
        const int err = errno;
        struct stat st {};
        if (::fstatat(parent.fd->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            folder.unusable =
                describe("cannot restore into", path, "target folder is a symbolic link");
        } else if (::fstatat(parent.fd->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                   !S_ISDIR(st.st_mode)) {
            folder.unusable = describe("cannot restore into", path, "a file is in the way");
        } else {
            folder.unusable = describeErrno("cannot open folder", path, err);
        }
        return;
    }
    struct stat st {};
    ::fstat(fd.get(), &st);
    folder.dev = st.st_dev;
    folder.fd = std::make_shared<UniqueFd>(std::move(fd));
}

std::string RestoreWriter::freeBesideName(const Folder& folder, const std::string& name,
                                          const KeptCopy& copy) {
    for (int counter = 1; counter < 10000; ++counter) {
        const std::string candidate = RestoredName::beside(name, copy.modified.tv_sec, counter);
        struct stat st {};
        if (::fstatat(folder.fd->get(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return candidate;
        }
        if (S_ISREG(st.st_mode) &&
            sameContent(folder.fd->get(), candidate, copy.stored, copy.size)) {
            return {};
        }
    }
    return {};
}

void RestoreWriter::wouldPlace(const KeptCopy& copy, const std::string& to, bool beside) {
    result_.placed.push_back({copy.stored, to, copy.size, beside});
    ++(beside ? result_.beside : result_.restored);
    result_.bytes += copy.size;
}

void RestoreWriter::write(Folder& folder, const std::string& name, const KeptCopy& copy,
                          const std::string& to, bool beside) {
    const auto failWith = [&](std::string reason) {
        result_.failures.push_back({copy.stored, std::move(reason)});
    };
    UniqueFd in(::open(copy.stored.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!in || ::fstat(in.get(), &st) != 0) {
        failWith(describeErrno("cannot read", copy.stored, errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        failWith(describe("cannot read", copy.stored, "not a file"));
        return;
    }
    auto temp = TempFile::create(folder.fd->get(), ::getpid(), counter_);
    if (!temp) {
        failWith(describeErrno("cannot create", to, temp.error()));
        return;
    }
    const auto copied =
        ops_.copyData(in.get(), temp->fd(), st.st_size, [this] { return stopRequested(); });
    if (!copied) {
        if (copied.error() != ECANCELED) {
            failWith(describeErrno("cannot write", to, copied.error()));
        }
        return; // the temporary goes with `temp`
    }
    // The copy's own time and permission bits; set-user and set-group bits are not.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (const int err = temp->finish(st.st_mode & 01777, times); err != 0) {
        failWith(describeErrno("cannot write", to, err));
        return;
    }
    pendingBytes_ += *copied;
    KeptCopy placedCopy = copy;
    placedCopy.modified = st.st_mtim;
    pending_.push_back(
        Pending{folder.fd, folder.dev, std::move(*temp), name, placedCopy, to, beside});
    if (pending_.size() >= kMaxPending || pendingBytes_ >= kMaxPendingBytes) {
        placePending();
    }
}

void RestoreWriter::placePending() {
    std::vector<Pending> batch;
    batch.swap(pending_);
    pendingBytes_ = 0;
    if (batch.empty()) {
        return;
    }
    if (result_.stopped) {
        return; // the temporaries go; nothing of them is left
    }
    // One flush per file system makes the whole batch durable before any of it is renamed.
    std::map<dev_t, int> flushed;
    for (auto& p : batch) {
        if (!flushed.contains(p.dev)) {
            flushed[p.dev] = ops_.flush(p.dir->get());
            if (!written_.contains(p.dev)) {
                written_[p.dev] = p.dir;
            }
        }
        if (const int err = flushed[p.dev]; err != 0) {
            result_.failures.push_back({p.copy.stored, describeErrno("cannot write", p.to, err)});
            continue;
        }
        place(p);
    }
}

void RestoreWriter::place(Pending& p) {
    const int dir = p.dir->get();
    // No placed file carries the temporary's mark.
    if (const int err = p.temp.unmark(); err != 0) {
        result_.failures.push_back({p.copy.stored, describeErrno("cannot restore", p.to, err)});
        return;
    }
    if (!p.beside) {
        // The name was free when the file was looked at: it must still be.
        const int err = ops_.place(dir, p.temp.name().c_str(), p.name.c_str(), false);
        if (err == 0) {
            p.temp.placed();
            placed(p, p.to);
            return;
        }
        if (err != EEXIST) {
            result_.failures.push_back({p.copy.stored, describeErrno("cannot restore", p.to, err)});
            return;
        }
    }
    // A different file has the name: it stays, and the restored copy goes beside it.
    for (int counter = 1; counter < 10000; ++counter) {
        const std::string candidate = RestoredName::beside(p.name, p.copy.modified.tv_sec, counter);
        struct stat st {};
        if (::fstatat(dir, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(st.st_mode) && sameContent(dir, candidate, p.copy.stored, p.copy.size)) {
                ++result_.alreadyThere;
                return; // restored beside before
            }
            continue;
        }
        const int err = ops_.place(dir, p.temp.name().c_str(), candidate.c_str(), false);
        if (err == EEXIST) {
            continue;
        }
        if (err != 0) {
            result_.failures.push_back({p.copy.stored, describeErrno("cannot restore", p.to, err)});
            return;
        }
        p.temp.placed();
        p.beside = true;
        placed(p, FolderPath::join(parentOf(p.to), candidate));
        return;
    }
    result_.failures.push_back({p.copy.stored, describeErrno("cannot restore", p.to, EEXIST)});
}

void RestoreWriter::placed(const Pending& p, const std::string& where) {
    result_.placed.push_back({p.copy.stored, where, p.copy.size, p.beside});
    ++(p.beside ? result_.beside : result_.restored);
    result_.bytes += p.copy.size;
}

} // namespace tavelin
