/*
 * Shows one task's runs in a fixed-size, frameless, modal dialog drawn in the window's skin. The
 * runs table shows entries_ through a TaskRunsModel. Choosing a row fills the failures list below
 * from that run's errors, so the list always belongs to the current row. A "Copy" action on the
 * list puts the chosen failures on the clipboard.
 */
#include "gui/tasks/TaskHistory.h"

#include "gui/tasks/TaskRunsModel.h"
#include "gui/ui/DialogFrame.h"
#include "gui/ui/FocusMark.h"
#include "gui/ui/ImageButton.h"
#include "gui/ui/Palette.h"
#include "gui/ui/Skin.h"
#include "gui/ui/SkinLabel.h"
#include "gui/ui/Surface.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QTableView>

namespace tavelin::gui {

namespace {
constexpr int kWidth = 640;
constexpr int kHeight = 420;

// The skin's field colours, set as a palette: style sheets would cost more than the rest of
// the dialog to apply.
void skinField(QWidget* w) {
    QPalette p = w->palette();
    // Background roles get a mid grey and text roles a pale cyan, so the table, its header and the
    // list share one look.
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
} // namespace

TaskHistory::TaskHistory(QWidget* parent, const QString& taskName, std::vector<TaskRunEntry> runs)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), entries_(std::move(runs)) {
    setObjectName("TaskHistory");
    setWindowTitle("History of " + taskName);
    setModal(true);
    setFixedSize(kWidth, kHeight);
    auto* background = new Surface(Skin::background(kWidth, kHeight, false), this);
    background->setGeometry(0, 0, kWidth, kHeight);
    SkinLabel::make(background, "lblHistory", "History of " + taskName, QRect(16, 10, 520, 18),
                    Palette::sans(9.75));
    auto* close =
        ImageButton::skinned("BClose", "Close", QRect(kWidth - 92, 8, 76, 20), background);
    // Close accepts the dialog, so exec returns Accepted.
    connect(close, &ImageButton::releasedUp, this, &QDialog::accept);

    runs_ = new QTableView(background);
    runs_->setObjectName("tblRuns");
    runs_->setGeometry(16, 36, kWidth - 32, 250);
    skinField(runs_);
    // The header is its own widget with its own palette, so it is coloured separately.
    skinField(runs_->horizontalHeader());
    runs_->setModel(new TaskRunsModel(entries_, runs_));
    runs_->verticalHeader()->hide();
    runs_->verticalHeader()->setDefaultSectionSize(18);
    runs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    runs_->setSelectionBehavior(QAbstractItemView::SelectRows);
    runs_->setSelectionMode(QAbstractItemView::SingleSelection);
    runs_->setTabKeyNavigation(false);
    // The loop sets only the first seven columns; any model column past them keeps the view's
    // default width.
    const int widths[] = {140, 80, 70, 70, 70, 60, 110};
    for (int c = 0; c < 7; ++c) {
        runs_->setColumnWidth(c, widths[c]);
    }
    SkinLabel::make(background, "lblFailures", "Failures of the run chosen",
                    QRect(16, 294, 400, 18));
    failures_ = new QListWidget(background);
    failures_->setObjectName("lstFailures");
    // kHeight - 330 leaves a 90-pixel list that ends at 404, the same 16-pixel margin as at the
    // sides.
    failures_->setGeometry(16, 314, kWidth - 32, kHeight - 330);
    skinField(failures_);
    // A reason is read whole: long ones wrap, each is its own tooltip, and "Copy" (or Ctrl+C)
    // puts the chosen failures on the clipboard.
    failures_->setWordWrap(true);
    failures_->setTextElideMode(Qt::ElideNone);
    failures_->setResizeMode(QListView::Adjust);
    failures_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    failures_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction("Copy", failures_);
    copy->setShortcut(QKeySequence::Copy);
    // WidgetShortcut makes Ctrl+C copy failures only while the list has focus, not while the runs
    // table has it.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TaskHistory::copyFailures);
    failures_->addAction(copy);
    // This is connected before the first row is made current below, so that change already fills
    // the failures list.
    connect(runs_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showFailures(current.row()); });
    if (!entries_.empty()) {
        runs_->setCurrentIndex(runs_->model()->index(0, 0));
    }
    new FocusMark(background);
    DialogFrame::add(this);
    if (parent != nullptr) {
        // Centres the dialog on the parent's frame; without a parent it stays where Qt places it.
        move(parent->frameGeometry().center() - rect().center());
    }
}

void TaskHistory::showFailures(int row) {
    failures_->clear();
    // A row of -1 (no current row) or one past the entries leaves the list empty.
    if (row < 0 || row >= static_cast<int>(entries_.size())) {
        return;
    }
    for (const auto& f : entries_[static_cast<std::size_t>(row)].errors) {
        // Each failure is shown as "path: reason".
        auto* item = new QListWidgetItem(QString::fromStdString(f.path + ": " + f.reason));
        item->setToolTip(item->text());
        failures_->addItem(item);
    }
}

void TaskHistory::copyFailures() {
    QStringList lines;
    for (int i = 0; i < failures_->count(); ++i) {
        if (failures_->item(i)->isSelected()) {
            // Lines keep the list's order, not the order in which they were selected.
            lines << failures_->item(i)->text();
        }
    }
    // With nothing selected, only the current item is copied; an empty list copies nothing and
    // leaves the clipboard as it was.
    if (lines.isEmpty() && failures_->currentItem() != nullptr) {
        lines << failures_->currentItem()->text();
    }
    if (!lines.isEmpty()) {
        QGuiApplication::clipboard()->setText(lines.join('\n'));
    }
}

} // namespace tavelin::gui
