#pragma once

#include "core/copy/ExclusionRules.h"
#include "core/util/UniqueFd.h"
#include "core/watch/InotifyApi.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavelin {

// Watches a source folder (and, when asked, every folder below it) for what a copy would act
// on: a file written and closed, anything created or moved in. One inotify watch per folder;
// folders that appear are watched as they come. This program's own temporaries and the
// destination (when it lies inside the source) never count.
//
// A source folder that goes away (deleted, renamed, its drive unmounted) is waited for: the
// nearest folder above it that exists is watched, and the source is looked for again at every
// read, since a mount makes no event. Its return counts as a change.
class FolderWatcher {
  public:
    // `skip`: a folder not to watch (the destination); may not exist yet.
    FolderWatcher(std::string root, bool subfolders, std::string skip, InotifyApi& api);

    // What the task's runs leave out is not watched either: an excluded folder gets no watch
    // and a change to an excluded file is none. Set before start().
    void exclude(ExclusionRules rules) { exclusions_ = std::move(rules); }

    // Sets up the watches. False when the per-user watch limit was reached (or inotify is not
    // to be had): the task then runs on its interval only; neededWatches() tells how many
    // folders it has. A missing source is no failure: it is waited for.
    bool start();
    // The watch limit was reached, at the start or later for a folder that appeared: changes
    // below some folder go unseen.
    bool limitReached() const { return limitReached_; }
    std::size_t neededWatches() const { return needed_; }
    std::size_t watches() const { return byWatch_.size(); }
    // False while the source folder is gone and waited for.
    bool rootPresent() const { return rootWatch_ >= 0; }
    // For an event loop: readable when events wait.
    int fd() const { return fd_.get(); }

    // Reads the waiting events without blocking. True when one of them is a change.
    // An overflowed queue counts as a change (something was missed: one full run covers it),
    // and every folder is watched again, so one made meanwhile is not left out.
    bool readChanges();

    // One inotify event, as read (exposed for tests of what counts).
    bool handle(int wd, std::uint32_t mask, const std::string& name);

  private:
    // Watches `folder` and, with subfolders, every folder below it; its watch descriptor or -1.
    int watchTree(const std::string& folder, std::uint32_t mask,
                  std::unordered_map<int, std::string>& into);
    // Walks the whole source again: new folders are watched, gone ones dropped. False when
    // the source folder itself cannot be watched (gone).
    bool rewatch();
    // The source folder is gone: drops its watches and waits for it.
    void loseRoot();
    // Watches the nearest existing folder above the source, to hear of it coming back.
    void watchAncestor();
    // The source is back: watched again. True when it is.
    bool lookForRoot();
    // The source's path no longer leads to the folder watched as the source.
    bool rootMoved() const;
    bool isSkipped(const std::string& folder) const;
    // `folder` (a watched one) below the source root, "" for the root itself.
    std::string relativeOf(const std::string& folder) const;

    std::string root_;
    bool subfolders_;
    std::string skip_;
    ExclusionRules exclusions_;
    InotifyApi& api_;
    UniqueFd fd_;
    std::unordered_map<int, std::string> byWatch_;
    int rootWatch_ = -1;
    int ancestorWatch_ = -1;
    dev_t rootDevice_ = 0;
    ino_t rootInode_ = 0;
    bool limitReached_ = false;
    std::size_t needed_ = 0;
};

} // namespace tavelin
