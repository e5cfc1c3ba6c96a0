#pragma once

#include "core/copy/Selection.h"
#include "core/platform/Volume.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QComboBox;
class QMenu;

namespace tavelin {
class Volumes;
}

namespace tavelin::gui {

class DirList;
class MessageBoxes;
struct MainControls;
struct MainState;

// The source and destination selection: drive, folder and file lists linked to each other,
// the file-type filter, the network-path switch, and the lock.
class SelectionController : public QObject {
    Q_OBJECT
  public:
    // What the "Leave out" fields (here and in the task dialog) show while empty.
    static constexpr const char* kLeaveOutHint = "*.tmp;~$*;node_modules/";

    SelectionController(MainControls& controls, MainState& state, const Volumes& volumes,
                        MessageBoxes& messages, QObject* parent = nullptr);

    // Fills the drive lists (the root first) without running their change handlers.
    void fillDrives();
    void fillFileTypes();

    // Locked exactly when Dir1 is disabled.
    bool isLocked() const;
    // Flips the nine frozen controls and sets countBlocked.
    void toggleLock();

    // What a run of the window's selection copies.
    Selection selection() const;

    // Loads a task's folders and choices into the selection (locked or not). A folder that
    // no longer exists is left as it was.
    void loadTask(const QString& source, const QString& destination, const QString& interval,
                  bool subfolders, const QString& pattern, bool typedDestination,
                  const QString& exclude);

    // Asks what to leave out, showing the current text; nothing when cancelled.
    using AskExclusions = std::function<std::optional<QString>(const QString& current)>;
    // Tests answer in place of the dialog.
    void setExclusionAsker(AskExclusions ask) { askExclusions_ = std::move(ask); }
    // The source file list's right-click menu ("Leave out…"); it shows only while the
    // selection is unlocked, as the list itself takes input only then.
    QMenu* fileMenu();
    // "Leave out…": a text that can never name an entry is told and the old one stays.
    void editExclusions();
    // What the window's own runs leave out, as typed; the source file list stops showing it.
    void setExclusions(const QString& exclude);

  private:
    void sourceDriveChanged();
    void destinationDriveChanged();
    void driveChange(QComboBox* drive, DirList* dir, int& lastIndex, const QString& text);
    // The drive list's row of the volume that holds `folder` (the deepest mount point); -1.
    int volumeIndexFor(const QString& folder) const;
    void showVolumeOf(QComboBox* drive, const QString& folder, int& lastIndex);
    void sourceFolderChanged();
    void destinationFolderChanged();
    void patternChosen();
    void typedDestinationToggled();

    MainControls& c_;
    MainState& state_;
    const Volumes& volumes_;
    MessageBoxes& messages_;
    std::vector<Volume> drives_;
    // The folder each drive showed last: a drive change returns there.
    std::map<std::string, QString> driveFolders_;
    AskExclusions askExclusions_;
};

} // namespace tavelin::gui
