#pragma once

#include "core/copy/ExclusionRules.h"

#include <QListWidget>

namespace tavelin::gui {

// The files of one folder that match a pattern ("*.txt;*.doc"), hidden files included, less
// those the exclusions leave out: what a run of that folder would look at.
class FileList : public QListWidget {
    Q_OBJECT
  public:
    explicit FileList(QWidget* parent = nullptr);

    void setPattern(const QString& pattern);
    void setPath(const QString& path);
    // `exclude` as typed ("*.tmp;cache/"), for the listed folder as the source root. A text
    // that does not read leaves nothing out here: the run itself says what is wrong with it.
    void setExclusions(const QString& exclude);
    // Lists the folder again (after a run has put files there).
    void refresh() { fill(); }
    QString pattern() const { return pattern_; }
    QString path() const { return path_; }

  private:
    void fill();
    QString pattern_ = "*.*";
    QString path_;
    ExclusionRules exclusions_;
};

} // namespace tavelin::gui
