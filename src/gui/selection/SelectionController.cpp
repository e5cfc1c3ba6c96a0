/*
 * Keeps the source and destination pickers in step. A drive box change moves its folder list to
 * the folder last shown on that drive. A folder list change moves the drive box to the volume that
 * holds it, with signals blocked so the two don't bounce. The source file list follows the folder,
 * pattern and leave-out text. driveFolders_ remembers the last folder per mount point, and
 * LastDrive1Index/LastDrive2Index hold the row a cancelled drive change falls back to. fillDrives
 * fills drives_, and every handler checks its index against drives_ before use.
 */
#include "gui/selection/SelectionController.h"

#include "core/copy/ExclusionRules.h"
#include "core/platform/Volumes.h"
#include "core/util/FolderPath.h"
#include "gui/selection/MainState.h"
#include "gui/ui/DirList.h"
#include "gui/ui/FileList.h"
#include "gui/ui/MainControls.h"
#include "gui/ui/MainWindowLayout.h"
#include "gui/ui/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>

namespace tavelin::gui {

SelectionController::SelectionController(MainControls& controls, MainState& state,
                                         const Volumes& volumes, MessageBoxes& messages,
                                         QObject* parent)
    : QObject(parent), c_(controls), state_(state), volumes_(volumes), messages_(messages) {
    connect(c_.Drive1, &QComboBox::currentIndexChanged, this,
            &SelectionController::sourceDriveChanged);
    connect(c_.Drive2, &QComboBox::currentIndexChanged, this,
            &SelectionController::destinationDriveChanged);
    connect(c_.Dir1, &DirList::pathChanged, this, &SelectionController::sourceFolderChanged);
    connect(c_.Dir2, &DirList::pathChanged, this, &SelectionController::destinationFolderChanged);
    // activated fires when a row is chosen, even the row already shown, so choosing it again
    // reapplies the pattern.
    connect(c_.cboFileTypes, &QComboBox::activated, this, &SelectionController::patternChosen);
    // A typed pattern ("*.pdf;*.odt") is applied by Enter, as a row chosen from the list is.
    connect(c_.cboFileTypes->lineEdit(), &QLineEdit::returnPressed, this,
            &SelectionController::patternChosen);
    // Any change to the network-path box updates UNCDTrue, which selection() reads to pick the
    // destination.
    connect(c_.UNCPathDestTrue, &QCheckBox::stateChanged, this,
            &SelectionController::typedDestinationToggled);
    c_.File1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A new menu is built on each request and deleted when it closes, so repeated right-clicks
    // don't pile up menus under File1.
    connect(c_.File1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = fileMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(c_.File1->mapToGlobal(at));
    });
    // Default asker: a modal dialog whose Cancel yields nullopt, so editExclusions keeps the old
    // text; tests swap it out through setExclusionAsker.
    askExclusions_ = [this](const QString& current) -> std::optional<QString> {
        QInputDialog dialog(c_.File1->window());
        dialog.setObjectName("LeaveOut");
        dialog.setWindowTitle("Leave out");
        dialog.setLabelText("Leave out, several separated by ';' (a name, a folder/, a path "
                            "below the source):");
        dialog.setTextValue(current);
        // QInputDialog has no placeholder setter of its own, so the hint goes on its inner line
        // edit when one is found.
        if (auto* box = dialog.findChild<QLineEdit*>()) {
            box->setPlaceholderText(kLeaveOutHint);
        }
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return dialog.textValue();
    };
}

QMenu* SelectionController::fileMenu() {
    auto* menu = new QMenu(c_.File1);
    menu->setObjectName("FileMenu");
    connect(menu->addAction("Leave out\u2026"), &QAction::triggered, this,
            &SelectionController::editExclusions);
    return menu;
}

void SelectionController::editExclusions() {
    const auto typed = askExclusions_(state_.excludePattern);
    if (!typed) {
        return;
    }
    // Trimmed before parsing and storing, so outer spaces never reach the saved pattern.
    const QString text = typed->trimmed();
    // A text the parser rejects shows the parser's message and returns, leaving MainState and
    // File1 unchanged.
    if (auto rules = ExclusionRules::parse(text.toStdString()); !rules) {
        messages_.show(MessageBoxes::Icon::None, QString(),
                       QString::fromStdString(rules.error().message), MessageBoxes::Ok);
        return;
    }
    setExclusions(text);
    // The last count no longer tells what a run would copy.
    c_.txtFolders->clear();
    c_.txtFiles->clear();
    c_.txtSize->clear();
}

// Two copies are set together: MainState for runs and settings, File1 for what the list shows.
void SelectionController::setExclusions(const QString& exclude) {
    state_.excludePattern = exclude;
    c_.File1->setExclusions(exclude);
}

// drives_ is read once here, and later index lookups rely on the combo rows matching it. Blocked
// signals mean driveChange runs no availability prompt. With no volumes, both boxes show -1 and
// the folder lists are left as they were.
void SelectionController::fillDrives() {
    drives_ = volumes_.list();
    for (QComboBox* combo : {c_.Drive1, c_.Drive2}) {
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const auto& v : drives_) {
            combo->addItem(QString::fromStdString(v.mountPoint));
        }
        combo->setCurrentIndex(drives_.empty() ? -1 : 0);
    }
    if (!drives_.empty()) {
        const QSignalBlocker quiet1(c_.Dir1);
        const QSignalBlocker quiet2(c_.Dir2);
        c_.Dir1->setPath(QString::fromStdString(drives_.front().mountPoint));
        c_.Dir2->setPath(QString::fromStdString(drives_.front().mountPoint));
        // The Dir signals are blocked, so the folder handlers don't run; the file lists are
        // pointed here directly and driveFolders_ stays empty.
        c_.File1->setPath(c_.Dir1->path());
        c_.File2->setPath(c_.Dir2->path());
    }
}

// Picks the longest matching mount point. Example: with "/" and "/media/usb", a folder
// "/media/usb/photos" passes isSameOrInside for both, and "/media/usb" wins because it is longer.
// A folder under no listed mount point gives -1.
int SelectionController::volumeIndexFor(const QString& folder) const {
    const std::string path = folder.toStdString();
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < drives_.size(); ++i) {
        const std::string& m = drives_[i].mountPoint;
        if (FolderPath::isSameOrInside(path, m) && (best < 0 || m.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = m.size();
        }
    }
    return best;
}

void SelectionController::showVolumeOf(QComboBox* drive, const QString& folder, int& lastIndex) {
    // The drive box always names the volume of the folder the list shows.
    const int index = volumeIndexFor(folder);
    // On -1 the box keeps its row. Blocking the signal stops driveChange from moving the list back
    // to the remembered folder. lastIndex follows, so a later Cancel returns to this drive.
    if (index >= 0 && index != drive->currentIndex()) {
        const QSignalBlocker quiet(drive);
        drive->setCurrentIndex(index);
        lastIndex = index;
    }
}

void SelectionController::fillFileTypes() {
    c_.cboFileTypes->clear();
    for (const char* t : {"*.*", "*.exe", "*.txt", "*.csv", "*.xls", "*.doc", "*.mdb", "*.rpt",
                          "*.rep", "*.rtf", "*.dot", "*.pdf"}) {
        c_.cboFileTypes->addItem(t);
    }
    c_.cboFileTypes->setCurrentIndex(0);
    c_.File1->setPattern(c_.cboFileTypes->currentText());
}

// The lock is not stored anywhere; it is read from Dir1's enabled flag, so anything that enables
// Dir1 also unlocks.
bool SelectionController::isLocked() const {
    return !c_.Dir1->isEnabled();
}

// Each control flips its own state, so the group stays in step only as long as it started in step.
// countBlocked becomes true on unlocking.
void SelectionController::toggleLock() {
    for (QWidget* w : c_.lockable()) {
        w->setEnabled(!w->isEnabled());
    }
    state_.countBlocked = c_.Dir1->isEnabled();
    MainWindowLayout::showLockState(c_, isLocked());
}

// The destination is the typed text while UNCDTrue is set, else Dir2's folder. currentText of the
// editable type box includes a typed pattern not yet confirmed by Enter.
Selection SelectionController::selection() const {
    Selection s;
    s.sourceRoot = c_.Dir1->path().toStdString();
    s.typedDestination = state_.UNCDTrue;
    s.destinationRoot =
        (state_.UNCDTrue ? c_.UNCDestination->text() : c_.Dir2->path()).toStdString();
    s.pattern = c_.cboFileTypes->currentText().toStdString();
    s.subfolders = c_.optCopySubFolder->isChecked();
    s.keepVersions = state_.keepVersions;
    s.exclude = state_.excludePattern.toStdString();
    return s;
}

void SelectionController::sourceDriveChanged() {
    driveChange(c_.Drive1, c_.Dir1, state_.LastDrive1Index, "drive is not available");
}

void SelectionController::destinationDriveChanged() {
    driveChange(c_.Drive2, c_.Dir2, state_.LastDrive2Index, "Drive is not available");
}

void SelectionController::driveChange(QComboBox* drive, DirList* dir, int& lastIndex,
                                      const QString& text) {
    const int index = drive->currentIndex();
    // Guards against -1, for example while a box is being cleared, and against rows beyond
    // drives_.
    if (index < 0 || index >= static_cast<int>(drives_.size())) {
        return;
    }
    const std::string mountPoint = drives_[static_cast<std::size_t>(index)].mountPoint;
    // Show the folder last visited on that drive; ask again while the drive cannot be read.
    for (;;) {
        if (!volumes_.isAvailable(mountPoint)) {
            const int answer = messages_.show(MessageBoxes::Icon::Critical, "Selecting Drive", text,
                                              MessageBoxes::Retry | MessageBoxes::Cancel);
            if (answer == MessageBoxes::Retry) {
                continue;
            }
            // Cancel: back to the last drive that worked (its change runs once more).
            drive->setCurrentIndex(lastIndex);
            break;
        }
        const auto remembered = driveFolders_.find(mountPoint);
        const QString folder = remembered != driveFolders_.end()
                                   ? remembered->second
                                   : QString::fromStdString(mountPoint);
        // Tries the remembered folder, then the drive's root. The message shows only when both
        // fail, and the list keeps what it showed before.
        if (!dir->setPath(folder) && !dir->setPath(QString::fromStdString(mountPoint))) {
            messages_.show(MessageBoxes::Icon::Exclamation, QString(),
                           "Cannot open the folder " + folder, MessageBoxes::Ok);
        }
        break;
    }
    // Remembered so that a later refusal can go back to this drive.
    lastIndex = drive->currentIndex();
}

// The pattern is set before the path, so the list is filled under the current filter. The count
// boxes are cleared because they describe the old folder. The folder is stored under the row
// showVolumeOf has just aligned.
void SelectionController::sourceFolderChanged() {
    showVolumeOf(c_.Drive1, c_.Dir1->path(), state_.LastDrive1Index);
    c_.File1->setPattern(c_.cboFileTypes->currentText());
    c_.File1->setPath(c_.Dir1->path());
    c_.txtFolders->clear();
    c_.txtFiles->clear();
    c_.txtSize->clear();
    const int d = c_.Drive1->currentIndex();
    if (d >= 0 && d < static_cast<int>(drives_.size())) {
        driveFolders_[drives_[static_cast<std::size_t>(d)].mountPoint] = c_.Dir1->path();
    }
}

void SelectionController::destinationFolderChanged() {
    showVolumeOf(c_.Drive2, c_.Dir2->path(), state_.LastDrive2Index);
    c_.File2->setPath(c_.Dir2->path());
    const int d = c_.Drive2->currentIndex();
    if (d >= 0 && d < static_cast<int>(drives_.size())) {
        driveFolders_[drives_[static_cast<std::size_t>(d)].mountPoint] = c_.Dir2->path();
    }
}

void SelectionController::patternChosen() {
    c_.File1->setPattern(c_.cboFileTypes->currentText());
}

// While the typed destination is on, the drive, folder and file lists of the destination are
// hidden, since selection() ignores them.
void SelectionController::typedDestinationToggled() {
    if (c_.UNCPathDestTrue->isChecked()) {
        state_.UNCDTrue = true;
        c_.UNCDestination->show();
        c_.Dir2->hide();
        c_.File2->hide();
        c_.Drive2->hide();
    } else {
        state_.UNCDTrue = false;
        c_.UNCDestination->hide();
        c_.Dir2->show();
        c_.File2->show();
        c_.Drive2->show();
    }
}

// The Dir lists are set with signals live, so the folder handlers run and update the drive boxes.
// A typed destination leaves Dir2 as it was. setEditText emits no activated, so File1's pattern is
// set directly. setChecked fires typedDestinationToggled only when the box actually changes.
void SelectionController::loadTask(const QString& source, const QString& destination,
                                   const QString& interval, bool subfolders, const QString& pattern,
                                   bool typedDestination, const QString& exclude) {
    c_.Dir1->setPath(source);
    if (typedDestination) {
        c_.UNCDestination->setText(destination);
    } else {
        c_.Dir2->setPath(destination);
    }
    c_.cboUpdateRate->setEditText(interval);
    c_.optCopySubFolder->setChecked(subfolders);
    c_.cboFileTypes->setEditText(pattern);
    c_.File1->setPattern(pattern);
    c_.UNCPathDestTrue->setChecked(typedDestination);
    setExclusions(exclude);
}

} // namespace tavelin::gui
