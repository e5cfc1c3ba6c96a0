/*
 * Puts each chosen stored copy back under the target folder in two stages. Workers call restore(),
 * which looks at what is at the name and either records where a dry run would put the copy or
 * copies the stored bytes into a temporary in the already-open target folder, queuing it in
 * pending_ under pendingMutex_. The driving thread takes the queue in batches (placeReady(),
 * finish()), flushes once per file system and renames each temporary into place without replacing
 * anything, falling back to a beside name. Each copy has its own outcome slot, which finish()
 * folds into the result in request order.
 */
#include "core/restore/RestoreWriter.h"

#include "core/copy/DestinationFolder.h"
#include "core/copy/FileOps.h"
#include "core/copy/RunObserver.h"
#include "core/restore/ContentCompare.h"
#include "core/restore/RestoredName.h"
#include "core/util/FolderPath.h"
#include "core/util/ProcessUmask.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {

namespace {

// O_NOFOLLOW with O_DIRECTORY makes the open fail on a link or a non-folder, so a link placed in
// the target tree cannot send the restore somewhere else.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Finished temporaries wait for one flush of the lot, as the copy run's do. A batch goes once
// it has this many files, bytes or folders (each waiting folder holds a descriptor open).
constexpr std::size_t kFlushFiles = 512;
// 256 << 20 bytes, 256 MiB of copied data waiting in temporaries.
constexpr std::int64_t kFlushBytes = 256LL << 20;
constexpr std::size_t kFlushFolders = 128;

// "a/b/c.txt" gives "a/b" and "c.txt" gives "", the key of the target itself in folders_. write()
// also uses it on absolute stored paths.
std::string parentOf(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// "a/b/c.txt" gives "c.txt"; a path without a slash comes back whole.
std::string nameOf(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// `folder` is `relative` or lies above it.
bool holds(const std::string& folder, const std::string& relative) {
    // The empty folder is the target and holds everything. The '/' check keeps "ab" from holding
    // "abc/x": starts_with matches, but the next character is 'c'.
    return folder.empty() || relative == folder ||
           (relative.size() > folder.size() && relative.starts_with(folder) &&
            relative[folder.size()] == '/');
}

// The file `name` in `dirFd` holds the bytes of the stored copy `stored`.
bool sameContent(int dirFd, const std::string& name, const std::string& stored, std::int64_t size) {
    // O_NONBLOCK keeps the open from waiting when a FIFO sits at the name; the file's type is
    // checked after fstat.
    UniqueFd here(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    UniqueFd copy(::open(stored.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // A missing file, a non-regular file or a different size counts as different without reading.
    // Bytes are compared only when the sizes match.
    if (!here || !copy || ::fstat(here.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != size) {
        return false;
    }
    return ContentCompare::compare(here.get(), copy.get()).outcome ==
           ContentCompare::Outcome::Equal;
}

} // namespace

// outcomes_ is sized here, one slot per copy, so workers write distinct elements and nothing is
// resized while they run. The umask is read once, for every temporary.
RestoreWriter::RestoreWriter(FileOps& ops, RunObserver* observer,
                             const std::string& destinationBase, const std::string& target,
                             bool dryRun, std::size_t files)
    : ops_(ops), observer_(observer), destinationBase_(destinationBase), target_(target),
      dryRun_(dryRun), pid_(::getpid()), umask_(ProcessUmask::read()),
      counter_(std::random_device{}()), outcomes_(files) {}

Result<void> RestoreWriter::openTarget() {
    auto opened = DestinationFolder::open(target_, !dryRun_, 0755, ::geteuid());
    if (!opened.fd) {
        // A dry run into a target that does not exist still succeeds. The root is marked missing,
        // so folderFor() marks each folder below as missing and every file is reported where it
        // would go, with nothing touched.
        if (dryRun_ && opened.error == ENOENT) {
            folders_[""].missing = true;
            return {};
        }
        // DestinationFolder's own reason wins; otherwise the errno is described.
        return fail(opened.reason.empty()
                        ? describeErrno("cannot restore into", target_, opened.error)
                        : opened.reason);
    }
    struct stat st {};
    ::fstat(opened.fd.get(), &st);
    // The "" entry is where folderFor()'s recursion ends, and holds() never erases it.
    Folder& root = folders_[""];
    root.dev = st.st_dev;
    // Shared so the descriptor stays open while queued work and pending temporaries use it, even
    // after folderFor() has erased the entry.
    root.fd = std::make_shared<UniqueFd>(std::move(opened.fd));
    return {};
}

RestoreWriter::Folder RestoreWriter::folderFor(const std::string& relative) {
    // Only the folders above this one stay open: a tree of any number of folders needs no
    // more descriptors than it is deep (a folder met again is opened again).
    std::erase_if(folders_, [&](const auto& f) { return !holds(f.first, relative); });
    if (auto it = folders_.find(relative); it != folders_.end()) {
        return it->second;
    }
    // Example: after "a/c", a call for "a/b" erases "a/c", keeps "" and "a", finds "a" here and
    // opens only "b" below it.
    const Folder parent = folderFor(parentOf(relative));
    Folder folder;
    const std::string path = FolderPath::join(target_, relative);
    // An unusable reason passes to every folder below, so their files fail with the first cause
    // and nothing beneath is opened.
    if (!parent.unusable.empty()) {
        folder.unusable = parent.unusable;
    } else if (parent.missing) {
        folder.missing = true;
    } else {
        open(parent, relative, path, folder);
    }
    // Failed and missing entries are cached too, so a bad folder is not tried again while the work
    // stays inside it.
    folders_.emplace(relative, folder);
    return folder;
}

void RestoreWriter::restore(std::size_t index, const KeptCopy& copy, const Folder& folder,
                            StoredFolder& stored) {
    Outcome& out = outcomes_[index];
    const std::string to = FolderPath::join(target_, copy.path);
    const std::string name = nameOf(copy.path);
    // Counted before any outcome, so progress includes files skipped, failed or only looked at.
    looked_.fetch_add(1, std::memory_order_relaxed);
    if (!folder.unusable.empty()) {
        out.failure = FileFailure{to, folder.unusable};
        return;
    }
    if (folder.missing) {
        wouldPlace(out, copy, to, false);
        return;
    }
    if (folder.made && !dryRun_) {
        // Nothing was there; whatever appears meanwhile is found by the no-replace rename.
        write(index, folder, name, copy, to, false, stored);
        return;
    }
    // What is there now decides: nothing, the same bytes, or something else to keep.
    struct stat st {};
    // With AT_SYMLINK_NOFOLLOW, a link at the name counts as something else to keep and is not
    // followed.
    if (::fstatat(folder.fd->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a regular file with the same size and bytes is left alone. A link, a folder or
        // different bytes stay, and the copy goes beside them.
        if (S_ISREG(st.st_mode) && sameContent(folder.fd->get(), name, copy.stored, copy.size)) {
            out.alreadyThere = true;
            return;
        }
        // A dry run names the beside name it would take. An empty answer from freeBesideName is
        // counted as already there.
        if (dryRun_) {
            const auto free = freeBesideName(folder, name, copy);
            if (free.empty()) {
                out.alreadyThere = true;
            } else {
                wouldPlace(out, copy, FolderPath::join(parentOf(to), free), true);
            }
            return;
        }
        // beside = true sends place() straight to the beside names.
        write(index, folder, name, copy, to, true, stored);
    } else if (errno != ENOENT) {
        // errno here comes from fstatat. Any error but ENOENT fails this file, reported against
        // its target path.
        out.failure = FileFailure{to, describeErrno("cannot read", to, errno)};
    } else if (dryRun_) {
        wouldPlace(out, copy, to, false);
    } else {
        write(index, folder, name, copy, to, false, stored);
    }
}

bool RestoreWriter::poll() {
    // The stop is latched: once stop_ is set, the observer is not asked again.
    if (!stopping() && observer_ != nullptr && observer_->stopRequested()) {
        stop_.store(true, std::memory_order_relaxed);
    }
    const std::int64_t looked = looked_.load(std::memory_order_relaxed);
    // told_ starts at -1, so the first poll reports even zero files. After that the observer hears
    // only when looked_ has moved.
    if (observer_ != nullptr && looked != told_) {
        told_ = looked;
        RunProgress progress;
        progress.filesLooked = looked;
        progress.filesCopied = writtenFiles_.load(std::memory_order_relaxed);
        progress.bytesCopied = writtenBytes_.load(std::memory_order_relaxed);
        observer_->fileDone(progress);
    }
    return stopping();
}

void RestoreWriter::placeReady() {
    std::vector<Pending> batch;
    {
        std::lock_guard lock(pendingMutex_);
        // Below every threshold nothing moves. Above one, the swap hands the whole list to this
        // thread, so workers append to a fresh one while the flush and renames run outside the
        // lock.
        if (pending_.size() < kFlushFiles && pendingBytes_ < kFlushBytes &&
            pendingFolders_.size() < kFlushFolders) {
            return;
        }
        batch.swap(pending_);
        pendingBytes_ = 0;
        pendingFolders_.clear();
    }
    placeBatch(std::move(batch));
}

RestoreResult RestoreWriter::finish(const std::vector<KeptCopy>& chosen) {
    // One last poll reports the final count.
    poll();
    std::vector<Pending> batch;
    {
        std::lock_guard lock(pendingMutex_);
        batch.swap(pending_);
    }
    // placeBatch() does nothing once a stop was asked for, so after a stop these temporaries are
    // not placed.
    placeBatch(std::move(batch));
    // The renames become durable before the restore is reported as done.
    for (const auto& [dev, fd] : written_) {
        if (const int err = ops_.flush(fd->get()); err != 0) {
            runFailures_.push_back({target_, describeErrno("cannot flush", target_, err)});
        }
    }
    RestoreResult result;
    result.files = static_cast<std::int64_t>(chosen.size());
    result.stopped = stopping();
    // Walking the slots in index order keeps placed and failures in the order of chosen, whichever
    // worker did them.
    for (auto& out : outcomes_) {
        if (out.placed) {
            ++(out.placed->beside ? result.beside : result.restored);
            // In a dry run these are the sizes that would be written.
            result.bytes += out.placed->bytes;
            result.placed.push_back(std::move(*out.placed));
        }
        if (out.alreadyThere) {
            ++result.alreadyThere;
        }
        if (out.failure) {
            result.failures.push_back(std::move(*out.failure));
        }
    }
    // Run-level failures follow the per-file ones.
    std::move(runFailures_.begin(), runFailures_.end(), std::back_inserter(result.failures));
    return result;
}

void RestoreWriter::open(const Folder& parent, const std::string& relative, const std::string& path,
                         Folder& folder) {
    const std::string name = nameOf(relative);
    UniqueFd fd(::openat(parent.fd->get(), name.c_str(), kFolderFlags));
    // Only ENOENT leads to making the folder. Every other error goes to the cause analysis below.
    if (!fd && errno == ENOENT) {
        if (dryRun_) {
            folder.missing = true;
            return;
        }
        struct stat mirrored {};
        mode_t mode = 0755;
        // stat follows links. Without a matching folder under destinationBase_, 0755 is used.
        if (::stat(FolderPath::join(destinationBase_, relative).c_str(), &mirrored) == 0) {
            mode = mirrored.st_mode & 07777;
        }
        // The owner always gets rwx so the restore can write inside: a mirrored 0555 gives 0755.
        mode |= S_IRWXU;
        // mkdirat applies the umask; the fchmod after it sets the full bits.
        if (::mkdirat(parent.fd->get(), name.c_str(), mode) == 0) {
            fd.reset(::openat(parent.fd->get(), name.c_str(), kFolderFlags));
            if (fd) {
                ::fchmod(fd.get(), mode); // the bits, not what the umask left of them
                folder.made = true;
            }
        } else if (errno == EEXIST) {
            // EEXIST means something appeared at the name after the first open. It is opened
            // again, not marked made, so its files are still looked at.
            fd.reset(::openat(parent.fd->get(), name.c_str(), kFolderFlags));
        }
    }
    if (!fd) {
        // errno is saved before the fstatat calls can change it.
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
    // Counters run from 1 to 9999. A name taken by anything other than these bytes is skipped, and
    // an empty string comes back when all are taken.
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

void RestoreWriter::wouldPlace(Outcome& out, const KeptCopy& copy, const std::string& to,
                               bool beside) {
    out.placed = RestoredFile{copy.stored, to, copy.size, beside};
}

void RestoreWriter::write(std::size_t index, const Folder& folder, const std::string& name,
                          const KeptCopy& copy, const std::string& to, bool beside,
                          StoredFolder& stored) {
    Outcome& out = outcomes_[index];
    const auto failWith = [&](std::string reason) {
        out.failure = FileFailure{copy.stored, std::move(reason)};
    };
    constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    const std::string storedFolder = parentOf(copy.stored);
    // A worker's batch mostly reads from one stored folder, so its descriptor is reopened only
    // when the folder changes. If it cannot be opened, the full path is used instead.
    if (stored.path != storedFolder) {
        stored.fd.reset(::open(storedFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        stored.path = storedFolder;
    }
    UniqueFd in(stored.fd ? ::openat(stored.fd.get(), nameOf(copy.stored).c_str(), kReadFlags)
                          : ::open(copy.stored.c_str(), kReadFlags));
    struct stat st {};
    if (!in || ::fstat(in.get(), &st) != 0) {
        failWith(describeErrno("cannot read", copy.stored, errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        failWith(describe("cannot read", copy.stored, "not a file"));
        return;
    }
    // The copy's own time and permission bits; set-user and set-group bits are not.
    const mode_t mode = st.st_mode & 01777;
    auto temp = TempFile::create(folder.fd->get(), pid_, counter_, mode, umask_);
    if (!temp) {
        failWith(describeErrno("cannot create", to, temp.error()));
        return;
    }
    // The stop check lets a long copy end early. ECANCELED records no failure, so the slot stays
    // empty for a stopped file.
    const auto copied =
        ops_.copyData(in.get(), temp->fd(), st.st_size, [this] { return stopping(); });
    if (!copied) {
        if (copied.error() != ECANCELED) {
            failWith(describeErrno("cannot write", to, copied.error()));
        }
        return; // the temporary goes with `temp`
    }
    // The stored copy's access and modification times go onto the temporary before it is queued.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (const int err = temp->finish(mode, times); err != 0) {
        failWith(describeErrno("cannot write", to, err));
        return;
    }
    // Counted before placement, so progress follows the copying, not the renames.
    writtenFiles_.fetch_add(1, std::memory_order_relaxed);
    writtenBytes_.fetch_add(*copied, std::memory_order_relaxed);
    Pending p{index, folder.fd,   folder.dev, std::move(*temp),  name,
              to,    copy.stored, *copied,    st.st_mtim.tv_sec, beside};
    std::lock_guard lock(pendingMutex_);
    // pendingFolders_ counts distinct folders by descriptor address, for the kFlushFolders
    // threshold.
    if (std::find(pendingFolders_.begin(), pendingFolders_.end(), folder.fd.get()) ==
        pendingFolders_.end()) {
        pendingFolders_.push_back(folder.fd.get());
    }
    pendingBytes_ += *copied;
    pending_.push_back(std::move(p));
}

void RestoreWriter::placeBatch(std::vector<Pending> batch) {
    if (batch.empty() || stopping()) {
        return; // stopped: the temporaries go; nothing of them is left
    }
    // One flush per file system makes the whole batch durable before any of it is renamed.
    std::map<dev_t, int> flushed;
    for (auto& p : batch) {
        // The result is cached per device: if the flush fails, every file of the batch on that
        // device fails with the same error and is not renamed.
        if (!flushed.contains(p.dev)) {
            flushed[p.dev] = ops_.flush(p.dir->get());
            // The first folder seen on a device is kept for finish()'s last flush, and the shared
            // pointer keeps it open.
            if (!written_.contains(p.dev)) {
                written_[p.dev] = p.dir;
            }
        }
        if (const int err = flushed[p.dev]; err != 0) {
            outcomes_[p.index].failure =
                FileFailure{p.stored, describeErrno("cannot write", p.to, err)};
            continue;
        }
        place(p);
    }
}

void RestoreWriter::place(Pending& p) {
    Outcome& out = outcomes_[p.index];
    const int dir = p.dir->get();
    const auto failWith = [&](int err) {
        out.failure = FileFailure{p.stored, describeErrno("cannot restore", p.to, err)};
    };
    // No placed file carries the temporary's mark.
    if (const int err = p.temp.unmark(); err != 0) {
        failWith(err);
        return;
    }
    if (!p.beside) {
        // The name was free when the file was looked at: it must still be.
        const int err = ops_.place(dir, p.temp.name().c_str(), p.name.c_str(), false);
        if (err == 0) {
            p.temp.placed();
            out.placed = RestoredFile{p.stored, p.to, p.size, false};
            return;
        }
        if (err != EEXIST) {
            failWith(err);
            return;
        }
    }
    // A different file has the name: it stays, and the restored copy goes beside it.
    for (int counter = 1; counter < 10000; ++counter) {
        const std::string candidate = RestoredName::beside(p.name, p.modified, counter);
        struct stat st {};
        // An occupied candidate holding these bytes ends the search as already there, and the
        // temporary is not placed.
        if (::fstatat(dir, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(st.st_mode) && sameContent(dir, candidate, p.stored, p.size)) {
                out.alreadyThere = true;
                return; // restored beside before
            }
            continue;
        }
        const int err = ops_.place(dir, p.temp.name().c_str(), candidate.c_str(), false);
        // The candidate was taken between the check and the rename, so the next counter is tried.
        if (err == EEXIST) {
            continue;
        }
        if (err != 0) {
            failWith(err);
            return;
        }
        p.temp.placed();
        out.placed =
            RestoredFile{p.stored, FolderPath::join(parentOf(p.to), candidate), p.size, true};
        return;
    }
    // All 9999 beside names were taken by other contents.
    failWith(EEXIST);
}

} // namespace tavelin
