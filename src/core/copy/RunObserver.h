#pragma once

#include "core/copy/RunProgress.h"
#include "core/copy/SurveyTotals.h"

#include <cstdint>
#include <string>

namespace tavelin {

// Listens to a run. Called on the thread that runs the engine; implementations that feed a
// user interface must hand the figures over to their own thread.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void surveyFinished(const SurveyTotals&) {}
    virtual void fileDone(const RunProgress&) {}
    virtual void folderEntered(const RunProgress&) {}
    // A copy is in place at `destination`; `keptVersion` is where the file it replaced was
    // kept, or empty.
    virtual void filePlaced(const std::string& /*source*/, const std::string& /*destination*/,
                            const std::string& /*keptVersion*/) {}
    // The bytes written into copies so far, placed or not yet; moves while a large file is
    // being written.
    virtual void bytesWritten(std::int64_t) {}
    // Asked between files; true ends the run there, leaving no partial file behind.
    virtual bool stopRequested() const { return false; }
    // A count before the copy gives progress bars their maxima (surveyFinished). An observer
    // that shows none says false: the run then goes over the source once and its totals are
    // what the copy looked at.
    virtual bool wantsTotalsFirst() const { return true; }
};

} // namespace tavelin
