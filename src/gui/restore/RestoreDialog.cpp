/*
 * Builds the restore dialog by hand, placing every widget at fixed coordinates on a skinned
 * background surface, then turns the user's choices into a restoreAsked signal. The constructor
 * fills the tree from the copies. Each slash-separated path creates one item per folder level,
 * made only once, and each copy hangs as a leaf under its file's item, carrying that file's path.
 * chosenPaths, asOf and the target text together form the request. setRunning and showStatus are
 * how the caller reports back while the restore runs elsewhere.
 */
#include "gui/restore/RestoreDialog.h"

#include "core/util/Instant.h"
#include "gui/ui/DialogFrame.h"
#include "gui/ui/FocusMark.h"
#include "gui/ui/ImageButton.h"
#include "gui/ui/Palette.h"
#include "gui/ui/Skin.h"
#include "gui/ui/SkinLabel.h"
#include "gui/ui/Surface.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QTreeWidget>

namespace tavelin::gui {

namespace {
// The dialog's fixed size; the background image, the Close button's position and the field widths
// are all derived from it.
constexpr int kWidth = 640;
constexpr int kHeight = 460;
// Item data role holding each item's path below the destination; chosenPaths reads it back.
constexpr int kPathRole = Qt::UserRole + 1;

// Grey background with pale cyan text for each role the tree, check box, date field and line edit
// paint with, so one call skins all four kinds of widget.
void skinField(QWidget* w) {
    QPalette p = w->palette();
    for (const auto role : {QPalette::Base, QPalette::Window, QPalette::Button}) {
        p.setColor(role, QColor(128, 128, 128));
    }
    for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        p.setColor(role, QColor(192, 255, 255));
    }
    p.setColor(QPalette::Highlight, QColor(0, 0, 128));
    p.setColor(QPalette::HighlightedText, QColor(192, 255, 255));
    w->setPalette(p);
}

// IEC units with one decimal in the C locale; for example, 1536 bytes gives "1.5 KiB".
QString sizeText(std::int64_t bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}

// A kept copy shows when it was kept, or "(unknown)" when that time is absent. The current copy
// shows only its modification time and size.
QString copyText(const KeptCopy& c) {
    const QString modified = QString::fromStdString(Instant{c.modified.tv_sec}.display());
    if (c.current) {
        return "current, modified " + modified + ", " + sizeText(c.size);
    }
    const QString kept =
        c.kept ? QString::fromStdString(Instant{*c.kept}.display()) : QString("(unknown)");
    return "kept " + kept + ", modified " + modified + ", " + sizeText(c.size);
}
} // namespace

RestoreDialog::RestoreDialog(QWidget* parent, const QString& taskName,
                             const std::vector<KeptCopy>& copies, const QString& target)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("RestoreDialog");
    setWindowTitle("Restore " + taskName);
    setModal(true);
    // Fixed size and frameless: the skin's background and its own Close button take the place of a
    // window frame.
    setFixedSize(kWidth, kHeight);
    auto* background = new Surface(Skin::background(kWidth, kHeight, false), this);
    background->setGeometry(0, 0, kWidth, kHeight);
    SkinLabel::make(background, "lblRestore", "Restore " + taskName, QRect(16, 10, 520, 18),
                    Palette::sans(9.75));
    auto* close =
        ImageButton::skinned("BClose", "Close", QRect(kWidth - 92, 8, 76, 20), background);
    // Close accepts the dialog rather than rejecting it.
    connect(close, &ImageButton::releasedUp, this, &QDialog::accept);

    tree_ = new QTreeWidget(background);
    tree_->setObjectName("trwCopies");
    tree_->setGeometry(16, 36, kWidth - 32, 290);
    skinField(tree_);
    tree_->setHeaderHidden(true);
    // Several items can be picked at once; chosenPaths merges them into one list of paths.
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Folders and files by their path; each file's copies below it, as they were listed.
    QMap<QString, QTreeWidgetItem*> items;
    // Recursive through `self`, because a lambda cannot name itself. For "a/b/c.txt" it finds or
    // makes "a" at the top level, then "a/b" under it, then "c.txt" under that, each labelled with
    // its last segment. A path without '/' becomes a top-level item. The map keeps one item per
    // path, so all copies of a file share that file's item.
    const auto itemFor = [&](const QString& path, auto& self) -> QTreeWidgetItem* {
        if (auto it = items.find(path); it != items.end()) {
            return *it;
        }
        const qsizetype slash = path.lastIndexOf('/');
        QTreeWidgetItem* parentItem = slash < 0 ? nullptr : self(path.left(slash), self);
        auto* item =
            parentItem != nullptr ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(tree_);
        item->setText(0, path.mid(slash + 1));
        item->setData(0, kPathRole, path);
        items.insert(path, item);
        return item;
    };
    // Each copy becomes a child of its file's item and takes the file's path, so selecting a copy
    // chooses that file.
    for (const auto& c : copies) {
        QTreeWidgetItem* file = itemFor(QString::fromStdString(c.path), itemFor);
        auto* copy = new QTreeWidgetItem(file);
        copy->setText(0, copyText(c));
        copy->setData(0, kPathRole, file->data(0, kPathRole));
    }

    asOfBox_ = new QCheckBox("As of", background);
    asOfBox_->setObjectName("chkAsOf");
    asOfBox_->setGeometry(16, 336, 80, 20);
    skinField(asOfBox_);
    // At first the newest copy's time: what the destination holds now, a start to go back from.
    std::int64_t newest = 0;
    for (const auto& c : copies) {
        newest = std::max<std::int64_t>(newest, c.modified.tv_sec);
    }
    asOf_ = new QDateTimeEdit(newest > 0 ? QDateTime::fromSecsSinceEpoch(newest)
                                         : QDateTime::currentDateTime(),
                              background);
    asOf_->setObjectName("dteAsOf");
    asOf_->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
    asOf_->setGeometry(100, 334, 180, 22);
    // Disabled until "As of" is ticked, and the toggle connected below keeps it in step. asOf()
    // ignores the field while the box is unticked.
    asOf_->setEnabled(false);
    skinField(asOf_);
    connect(asOfBox_, &QCheckBox::toggled, asOf_, &QWidget::setEnabled);

    SkinLabel::make(background, "lblTarget", "Restore into", QRect(16, 366, 90, 18));
    target_ = new QLineEdit(target, background);
    target_->setObjectName("txtTarget");
    target_->setGeometry(100, 364, kWidth - 116, 22);
    skinField(target_);

    restore_ = ImageButton::skinned("BRestore", "Restore", QRect(16, 396, 76, 20), background);
    connect(restore_, &ImageButton::releasedUp, this, &RestoreDialog::requestRestore);
    stop_ = ImageButton::skinned("BStop", "Stop", QRect(100, 396, 76, 20), background);
    // Stop is enabled only between setRunning(true) and setRunning(false), while Restore is
    // disabled; at all other times the two are the other way round.
    stop_->setEnabled(false);
    connect(stop_, &ImageButton::releasedUp, this, &RestoreDialog::stopAsked);
    status_ =
        SkinLabel::make(background, "lblRestoreStatus", QString(), QRect(16, 424, kWidth - 32, 30));
    status_->setWordWrap(true);

    setTabOrder(tree_, asOfBox_);
    setTabOrder(asOfBox_, asOf_);
    setTabOrder(asOf_, target_);
    setTabOrder(target_, restore_);
    setTabOrder(restore_, stop_);
    setTabOrder(stop_, close);
    tree_->setFocus();
    new FocusMark(background);
    DialogFrame::add(this);
    // Centred on the parent's frame; without a parent, the window system chooses the position.
    if (parent != nullptr) {
        move(parent->frameGeometry().center() - rect().center());
    }
}

// Duplicates collapse, kept in selection order. A file selected together with one or more of its
// copies yields its path once.
QStringList RestoreDialog::chosenPaths() const {
    QStringList paths;
    for (const auto* item : tree_->selectedItems()) {
        const QString path = item->data(0, kPathRole).toString();
        if (!paths.contains(path)) {
            paths << path;
        }
    }
    return paths;
}

std::optional<qint64> RestoreDialog::asOf() const {
    if (!asOfBox_->isChecked()) {
        return std::nullopt;
    }
    // The date and time shown, read as local time, converted to seconds since the epoch.
    return asOf_->dateTime().toSecsSinceEpoch();
}

// Only the buttons follow `running`. The status text is set only when a run starts; the caller
// reports the end through showStatus.
void RestoreDialog::setRunning(bool running) {
    running_ = running;
    restore_->setEnabled(!running);
    stop_->setEnabled(running);
    if (running) {
        status_->setText("Restoring\u2026");
    }
}

void RestoreDialog::showStatus(const QString& text) {
    status_->setText(text);
}

void RestoreDialog::requestRestore() {
    // Checked here as well, because requestRestore is public and can be called while the button is
    // disabled.
    if (running_) {
        return;
    }
    emit restoreAsked(chosenPaths(), asOf(), target_->text());
}

} // namespace tavelin::gui
