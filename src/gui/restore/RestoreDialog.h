#pragma once

#include "core/restore/KeptCopy.h"

#include <QDialog>
#include <QStringList>
#include <optional>
#include <vector>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace tavelin::gui {

class ImageButton;

// Restoring a task in the window's skin: the task's destination as a tree of folders and
// files, each file with its copies (the current one first, then the kept ones with their
// dates), an "As of" date and time, the folder to restore into (the task's source at first),
// and Restore, Stop and Close. The restore itself runs elsewhere (restoreAsked); the dialog
// stays usable meanwhile and shows how it ended.
class RestoreDialog : public QDialog {
    Q_OBJECT
  public:
    RestoreDialog(QWidget* parent, const QString& taskName, const std::vector<KeptCopy>& copies,
                  const QString& target);

    QTreeWidget* tree() const { return tree_; }
    QCheckBox* asOfBox() const { return asOfBox_; }
    QDateTimeEdit* asOfField() const { return asOf_; }
    QLineEdit* targetField() const { return target_; }
    QLabel* statusLabel() const { return status_; }

    // The folders and files chosen in the tree (below the destination); empty: everything.
    QStringList chosenPaths() const;
    // Seconds since the epoch, when "As of" is ticked.
    std::optional<qint64> asOf() const;

    void setRunning(bool running);
    void showStatus(const QString& text);

    // Restore pressed (or Enter on it).
    void requestRestore();

  signals:
    void restoreAsked(const QStringList& paths, std::optional<qint64> asOf, const QString& target);
    void stopAsked();

  private:
    QTreeWidget* tree_;
    QCheckBox* asOfBox_;
    QDateTimeEdit* asOf_;
    QLineEdit* target_;
    QLabel* status_;
    ImageButton* restore_;
    ImageButton* stop_;
    bool running_ = false;
};

} // namespace tavelin::gui
