#pragma once

#include "core/util/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace tavelin {

// A file written under a temporary name in its destination folder and put in place under its
// real name only when complete, so nobody ever sees half a file under that name.
//
// Temporaries carry a mark (an extended attribute holding their own name) besides their
// TempName, so a user's file that merely looks like one is never taken for one: it is copied
// like any other file and never removed. Where the file system keeps no extended attributes,
// the name alone tells. The mark comes off just before the file takes its real name: no placed
// file carries it.
//
// Where the file system allows, a temporary has no name at all (O_TMPFILE): nothing of it can
// be left behind, so it needs neither mark nor name, and it is placed by giving it its name
// (FileOps::placeUnnamed). It stays open until then.
class TempFile {
  public:
    static constexpr const char* kMarkAttribute = "user.tavelin.temporary";
    // A mode or umask that is not known.
    static constexpr mode_t kUnknownMode = static_cast<mode_t>(-1);

    // An empty temporary in `dirFd`, open for writing (owner-only until finish()).
    // Returns an errno value on failure.
    static std::expected<TempFile, int> create(int dirFd, pid_t pid,
                                               std::atomic<std::uint32_t>& counter);
    // The same, made with its final `mode` at once where the owner can write it and `processUmask`
    // (the process's) leaves it whole, so that finish() need not change it.
    static std::expected<TempFile, int> create(int dirFd, pid_t pid,
                                               std::atomic<std::uint32_t>& counter, mode_t mode,
                                               mode_t processUmask);

    // A temporary without a name in `dirFd`, open for writing, with `mode` (as above). An errno
    // value on failure; refusedUnnamed() tells the file system has no such files.
    static std::expected<TempFile, int> createUnnamed(int dirFd, mode_t mode, mode_t processUmask);
    // `err` from createUnnamed says this file system (or kernel) makes no temporaries without
    // a name, rather than that this one failed.
    static bool refusedUnnamed(int err);

    TempFile() = default;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // An abandoned temporary is removed.
    ~TempFile();

    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }
    bool empty() const { return name_.empty() && !fd_; }
    bool unnamed() const { return unnamed_; }

    // Gives the contents their final mode and times, then closes (a temporary without a name
    // stays open: it is placed through its descriptor). Returns 0 or an errno value.
    int finish(mode_t mode, const struct timespec (&times)[2]);
    // Takes the mark off a finished temporary, right before it is renamed into place.
    // 0 or an errno value.
    int unmark();
    // Removes the temporary (nothing is left of it).
    void discard();
    // The temporary has been renamed: it is no longer ours to remove.
    void placed();

    // `name` in `dirFd` is a temporary of this program (name and mark).
    static bool isTemporary(int dirFd, const char* name);
    // Removes the temporaries in `dirFd` whose writing process no longer exists. Where no mark
    // can be kept (a share, whose writer may have run on another machine), only those older than
    // kStaleWithoutMark seconds at `now` (seconds since the epoch).
    static void removeStale(int dirFd, pid_t self, std::int64_t now);
    static constexpr std::int64_t kStaleWithoutMark = 24 * 60 * 60;

  private:
    TempFile(int dirFd, UniqueFd fd, std::string name, mode_t createdMode);
    // Whether the file system of `dirFd` keeps marks (extended attributes) on `name`.
    static bool marksKept(int dirFd, const char* name);
    // The mode to create with, and what the file then has (kUnknownMode: finish() sets it).
    static mode_t createMode(mode_t mode, mode_t processUmask, mode_t& createdMode);

    int dirFd_ = -1;
    UniqueFd fd_;
    std::string name_;
    mode_t createdMode_ = kUnknownMode; // what the file was made with, when known
    bool unnamed_ = false;
};

} // namespace tavelin
