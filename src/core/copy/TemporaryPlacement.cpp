#include "core/copy/TemporaryPlacement.h"

#include "core/copy/AsideName.h"
#include "core/copy/FileOps.h"
#include "core/copy/KeptVersions.h"
#include "core/copy/PendingCopy.h"
#include "core/copy/RunFolder.h"
#include "core/copy/VersionRecord.h"
#include "core/copy/VersionRecordLog.h"
#include "core/util/Error.h"
#include "core/util/FolderPath.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace tavelin {

namespace {

bool exchangeRefused(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

void failPending(PendingCopy& p, std::string reason) {
    p.temp.discard();
    p.outcome.bytes = 0;
    p.outcome.failure =
        FileFailure{FolderPath::join(p.folder->sourcePath(), p.name), std::move(reason)};
}

} // namespace

TemporaryPlacement::TemporaryPlacement(FileOps& ops, std::string destinationBase, bool keepVersions,
                                       VersionRecordLog& record, bool atomicReplace, pid_t pid)
    : ops_(ops), destinationBase_(std::move(destinationBase)), keepVersions_(keepVersions),
      record_(record), atomicReplace_(atomicReplace), pid_(pid) {}

void TemporaryPlacement::place(PendingCopy& p) {
    const RunFolder& folder = *p.folder;
    const int dir = folder.destinationFd();
    const std::string destPath = FolderPath::join(folder.destinationPath(), p.name);
    const auto failWith = [&](std::string reason) {
        p.temp.discard();
        p.outcome.bytes = 0;
        p.outcome.failure =
            FileFailure{FolderPath::join(folder.sourcePath(), p.name), std::move(reason)};
    };
    // No placed file carries the temporary's mark.
    if (const int err = p.temp.unmark(); err != 0) {
        failWith(describeErrno("cannot write", destPath, err));
        return;
    }
    // The user's change wins: a destination that changed since the copy was decided on stays.
    // A file there is checked after its exchange (which a look before could not make safe).
    const DestinationIdentity& e = p.expected;
    if (e.exists) {
        replaceExisting(p, destPath);
        return;
    }
    // The name was free: it must still be, or what appeared there stays. A temporary without
    // a name is given it (which fails, as the rename would, where the name is taken).
    const int err = p.temp.unnamed()
                        ? ops_.placeUnnamed(p.temp.fd(), dir, p.name.c_str())
                        : ops_.place(dir, p.temp.name().c_str(), p.name.c_str(), false);
    if (err == EEXIST) {
        failWith(describe("not replaced", destPath, "changed during the copy"));
    } else if (err != 0) {
        failWith(describeErrno("cannot replace", destPath, err));
    } else {
        p.temp.placed();
        p.outcome.copied = true;
    }
}

void TemporaryPlacement::replaceExisting(PendingCopy& p, const std::string& destPath) {
    RunFolder& folder = *p.folder;
    const int dir = folder.destinationFd();
    const char* name = p.name.c_str();
    const DestinationIdentity& e = p.expected;
    const auto failWith = [&](std::string reason) {
        p.temp.discard();
        p.outcome.bytes = 0;
        p.outcome.failure =
            FileFailure{FolderPath::join(folder.sourcePath(), p.name), std::move(reason)};
    };
    const auto changed = [&] {
        failWith(describe("not replaced", destPath, "changed during the copy"));
    };
    const auto placed = [&](const std::string& kept) {
        p.temp.placed();
        p.outcome.copied = true;
        if (!kept.empty()) {
            record(folder, p.name, kept, e);
            p.outcome.keptVersion = FolderPath::join(
                FolderPath::join(destinationBase_, KeptVersions::kFolder),
                folder.relative().empty() ? kept : FolderPath::join(folder.relative(), kept));
        }
    };

    // The old file gets its second name among the versions before the new one takes its place:
    // a kill in between leaves it both in place and kept.
    std::string kept;
    bool moved = false;
    if (keepVersions_ && e.regular) {
        struct stat old {};
        old.st_mtim = e.modified;
        if (const int err = keepVersion(folder, p.name, old, kept, moved); err == ENOENT) {
            changed(); // removed meanwhile
            return;
        } else if (err != 0) {
            failWith(err == KeptVersions::kFolderIsLink
                         ? describe("cannot keep the replaced version of", destPath,
                                    "versions folder is a symbolic link")
                         : describeErrno("cannot keep the replaced version of", destPath, err));
            return;
        }
    }
    if (moved) {
        // No second names on this file system: the old file has left its name (it must be
        // the one judged, or it goes back), and the new one takes the name only while free.
        struct stat out {};
        if (::fstatat(folder.versionsFd(), kept.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 ||
            !e.matches(out)) {
            ops_.moveNoReplace(folder.versionsFd(), kept.c_str(), dir, name);
            changed();
            return;
        }
        const int err = ops_.place(dir, p.temp.name().c_str(), name, false);
        if (err == 0) {
            placed(kept);
        } else if (err == EEXIST) {
            record(folder, p.name, kept, e); // the user's new file is in place; the old is kept
            changed();
        } else {
            ops_.moveNoReplace(folder.versionsFd(), kept.c_str(), dir, name);
            failWith(describeErrno("cannot replace", destPath, err));
        }
        return;
    }

    // Where a rename over the name is two steps on the server, the old file steps aside first.
    if (!atomicReplace_ && kept.empty()) {
        if (const auto aside = AsideName::make(pid_, ++asideCounter_, p.name)) {
            replaceAside(p, destPath, *aside);
            return;
        }
    }

    // The new file and the old swap names in one step; what came out must be the file judged.
    // Anything else is the user's, saved meanwhile: it goes back, untouched.
    const int err = ops_.exchange(dir, p.temp.name().c_str(), name);
    if (exchangeRefused(err)) {
        // No exchange on this file system: look once more, then rename (a window of two calls).
        struct stat again {};
        if (::fstatat(dir, name, &again, AT_SYMLINK_NOFOLLOW) != 0 || !e.matches(again)) {
            if (!kept.empty()) {
                forgetKept(folder, p.name, kept);
            }
            changed();
            return;
        }
        if (const int placeErr = ops_.place(dir, p.temp.name().c_str(), name, true);
            placeErr != 0) {
            failWith(describeErrno("cannot replace", destPath, placeErr));
            return;
        }
        placed(kept);
        return;
    }
    if (err != 0) {
        if (!kept.empty()) {
            forgetKept(folder, p.name, kept);
        }
        if (err == ENOENT) {
            changed(); // removed meanwhile
        } else {
            failWith(describeErrno("cannot replace", destPath, err));
        }
        return;
    }
    struct stat out {};
    const bool outKnown = ::fstatat(dir, p.temp.name().c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0;
    if (outKnown && e.matches(out)) {
        // The old file: kept under its second name, or replaced as asked.
        ::unlinkat(dir, p.temp.name().c_str(), 0);
        placed(kept);
        return;
    }
    // Ours is known by what was given to it: its size and modification time.
    const auto isOurs = [&](const struct stat& st) {
        return S_ISREG(st.st_mode) && st.st_size == p.outcome.bytes &&
               st.st_mtim.tv_sec == p.newModified.tv_sec &&
               st.st_mtim.tv_nsec == p.newModified.tv_nsec;
    };
    // The user's file goes back in place. Should they have saved over ours meanwhile, that
    // newer save comes back in place too, and the one it replaced is kept or stays under the
    // temporary's name: nothing of theirs is removed.
    struct stat back {};
    if (ops_.exchange(dir, p.temp.name().c_str(), name) != 0 ||
        ::fstatat(dir, p.temp.name().c_str(), &back, AT_SYMLINK_NOFOLLOW) != 0) {
        p.temp.placed();
    } else if (!isOurs(back)) {
        ops_.exchange(dir, p.temp.name().c_str(), name);
        struct stat older {};
        std::string leftover;
        if (!kept.empty() &&
            ::fstatat(dir, p.temp.name().c_str(), &older, AT_SYMLINK_NOFOLLOW) == 0 &&
            !isOurs(older)) {
            for (int counter = 1; counter < 10000; ++counter) {
                leftover = KeptVersions::versionName(p.name, older.st_mtim.tv_sec, counter);
                const int stored = ops_.moveNoReplace(dir, p.temp.name().c_str(),
                                                      folder.versionsFd(), leftover.c_str());
                if (stored == 0) {
                    record(folder, p.name, leftover,
                           DestinationIdentity{true, true, older.st_dev, older.st_ino,
                                               older.st_size, older.st_mtim});
                }
                if (stored != EEXIST) {
                    break;
                }
            }
        }
        p.temp.placed();
    }
    if (!kept.empty()) {
        forgetKept(folder, p.name, kept);
    }
    p.outcome.bytes = 0;
    p.outcome.failure = FileFailure{FolderPath::join(folder.sourcePath(), p.name),
                                    describe("not replaced", destPath, "changed during the copy")};
    p.temp.discard();
}

void TemporaryPlacement::replaceAside(PendingCopy& p, const std::string& destPath,
                                      const std::string& aside) {
    const int dir = p.folder->destinationFd();
    const char* name = p.name.c_str();
    const auto changed = [&] {
        failPending(p, describe("not replaced", destPath, "changed during the copy"));
    };
    int err = ops_.moveNoReplace(dir, name, dir, aside.c_str());
    if (err == ENOENT) {
        changed(); // removed meanwhile
        return;
    }
    if (err != 0) {
        failPending(p, describeErrno("cannot replace", destPath, err));
        return;
    }
    // What stepped aside must be the file judged; anything else is the user's and goes back.
    struct stat out {};
    if (::fstatat(dir, aside.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 || !p.expected.matches(out)) {
        ops_.moveNoReplace(dir, aside.c_str(), dir, name);
        changed();
        return;
    }
    err = ops_.place(dir, p.temp.name().c_str(), name, false);
    if (err == 0) {
        ::unlinkat(dir, aside.c_str(), 0);
        p.temp.placed();
        p.outcome.copied = true;
        return;
    }
    // The old file back where the name is free; a file saved there meanwhile (EEXIST) stays,
    // and the old one waits aside for the next run.
    ops_.moveNoReplace(dir, aside.c_str(), dir, name);
    if (err == EEXIST) {
        changed();
    } else {
        failPending(p, describeErrno("cannot replace", destPath, err));
    }
}

int TemporaryPlacement::keepVersion(RunFolder& folder, const std::string& name,
                                    const struct stat& old, std::string& kept, bool& moved) {
    if (const int err = folder.openVersions(); err != 0) {
        return err;
    }
    const int dir = folder.destinationFd();
    const int versions = folder.versionsFd();
    for (int counter = 1; counter < 10000; ++counter) {
        kept = KeptVersions::versionName(name, old.st_mtim.tv_sec, counter);
        int err = ops_.link(dir, name.c_str(), versions, kept.c_str());
        if (err == EPERM || err == EXDEV || err == EOPNOTSUPP || err == EMLINK) {
            // No second names here (FAT): the old file moves; a kill before the new one is in
            // place leaves it among the versions.
            err = ops_.moveNoReplace(dir, name.c_str(), versions, kept.c_str());
            moved = err == 0;
        }
        if (err != EEXIST) {
            return err;
        }
    }
    return EEXIST;
}

void TemporaryPlacement::forgetKept(RunFolder& folder, const std::string& name,
                                    const std::string& kept) {
    struct stat inPlace {};
    struct stat version {};
    if (::fstatat(folder.destinationFd(), name.c_str(), &inPlace, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstatat(folder.versionsFd(), kept.c_str(), &version, AT_SYMLINK_NOFOLLOW) == 0 &&
        inPlace.st_dev == version.st_dev && inPlace.st_ino == version.st_ino) {
        ::unlinkat(folder.versionsFd(), kept.c_str(), 0);
    }
}

void TemporaryPlacement::record(const RunFolder& folder, const std::string& name,
                                const std::string& kept, const DestinationIdentity& old) {
    VersionRecord r;
    r.keptAt = ops_.now();
    r.modified = old.modified;
    r.size = old.size;
    r.version = folder.relative().empty() ? kept : FolderPath::join(folder.relative(), kept);
    r.original = folder.relative().empty() ? name : FolderPath::join(folder.relative(), name);
    record_.add(r.line());
}

} // namespace tavelin
