#pragma once

#include <QElapsedTimer>
#include <QListWidget>
#include <QString>

namespace tavelin::gui {

// A folder list: the folders from the root down to the current one, then its sub-folders.
// A double click opens a folder; setPath() does the same from code. Either way pathChanged()
// follows, as a folder list's Change does. Typing letters moves to the next folder whose name
// starts with them.
class DirList : public QListWidget {
    Q_OBJECT
  public:
    explicit DirList(QWidget* parent = nullptr);

    QString path() const { return path_; }
    // False (and nothing changes) when the folder cannot be listed.
    bool setPath(const QString& path);

    void keyboardSearch(const QString& search) override;

  signals:
    void pathChanged();

  private:
    void fill();
    QString path_;
    QString typed_;
    QElapsedTimer sinceTyped_;
};

} // namespace tavelin::gui
