/*
 * Builds the frameless, modal dialog that asks for a task's name and options. It places every
 * control on one skinned picture, in twips through tw/twRect. OK reads the controls into a
 * TaskOptions and hands it with the name to the save callback; the dialog closes only when that
 * callback returns true. Passing a task to edit fills the controls from it and adds four rows for
 * source, destination, pattern and sub-folders, which moves the interval box down. Enter and
 * Escape go to confirm() and cancel().
 */
#include "gui/tasks/TaskInput.h"

#include "core/tasks/UpdateRates.h"
#include "core/util/ByteRate.h"
#include "gui/selection/SelectionController.h"
#include "gui/ui/DialogFrame.h"
#include "gui/ui/FocusMark.h"
#include "gui/ui/ImageButton.h"
#include "gui/ui/Palette.h"
#include "gui/ui/Skin.h"
#include "gui/ui/SkinLabel.h"
#include "gui/ui/Surface.h"
#include "gui/ui/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace tavelin::gui {

TaskInput::TaskInput(QWidget* mainWindow, Save save, const QString& offeredInterval,
                     const TaskRecord* editing)
    : QDialog(mainWindow, Qt::Dialog | Qt::FramelessWindowHint), save_(std::move(save)) {
    setObjectName("TaskInput");
    setWindowTitle("Save Task");
    setModal(true);
    // "Limit rate", "Leave out" and the interval take a row each below the options; editing adds
    // four for the task's selection.
    const int height = editing != nullptr ? 4800 : 3600;
    // The 1200 extra twips are the four 300-twip rows at 3180 to 4080 that only editing creates.
    setFixedSize(tw(3060), tw(height));
    // The picture is larger than the dialog, which shows its top-left part.
    auto* picture = new Surface(Skin::background(tw(3975), tw(height), false), this);
    picture->setObjectName("Picture1");
    picture->setGeometry(twRect(0, 0, 3975, height));
    // The panel spans 840 to 1275 twips and lies behind OK and Cancel, which sit at 890 and are
    // 300 high.
    Surface::panel("Image1", twRect(240, 840, 2550, 435), picture);
    SkinLabel::make(picture, "Label1", "New Task Name:", twRect(240, 240, 2055, 255));
    txtTaskName_ = new QLineEdit(picture);
    txtTaskName_->setObjectName("txtTaskName");
    txtTaskName_->setGeometry(twRect(240, 480, 2535, 285));
    txtTaskName_->setStyleSheet("background-color: rgb(128,128,128); color: rgb(192,255,255);");
    // Each check box starts 240 twips in and is 2535 wide by default, the same as the name box,
    // unless a width is given.
    const auto option = [picture](const char* name, const char* text, int top, int width = 2535) {
        auto* box = new QCheckBox(text, picture);
        box->setObjectName(name);
        box->setGeometry(twRect(240, top, width, 255));
        box->setFont(Palette::sans(8.25));
        // As the window's own check boxes: the indicator shows on the skin's colour.
        const QColor back = Palette::checkBack();
        box->setStyleSheet(QString("color: rgb(192,255,255); background-color: rgb(%1,%2,%3);")
                               .arg(back.red())
                               .arg(back.green())
                               .arg(back.blue()));
        Palette::fit(box, box->text(), 22);
        return box;
    };
    // Checked at first, as TaskOptions' catchUp defaults to true; editing sets it from the task
    // later.
    chkCatchUp_ = option("chkCatchUp", "Catch up missed runs", 1380);
    chkCatchUp_->setChecked(true);
    chkOnChange_ = option("chkOnChange", "Also copy when files change", 1680);
    chkKeepVersions_ = option("chkKeepVersions", "Keep replaced versions", 1980);
    // The longest option: it takes the dialog's whole width.
    chkOnDrive_ = option("chkOnDrive", "Also copy when its drive is connected", 2280, 2790);
    // Every field ends at 2775 twips: at left 1095 it is 1680 wide, and at left 240 it is 2535
    // wide like the name box.
    const auto line = [picture](const char* name, const std::string& text, const char* placeholder,
                                int left, int top) {
        auto* box = new QLineEdit(QString::fromStdString(text), picture);
        box->setObjectName(name);
        box->setPlaceholderText(placeholder);
        box->setToolTip(placeholder);
        box->setGeometry(twRect(left, top, 2775 - left, 285));
        box->setStyleSheet("background-color: rgb(128,128,128); color: rgb(192,255,255);");
        return box;
    };
    // Right below the drive box, as a run the drive starts is a background run too.
    SkinLabel::make(picture, "lblLimitRate", "Limit rate", twRect(240, 2610, 855, 255));
    txtLimitRate_ =
        line("txtLimitRate", editing != nullptr ? ByteRate::typed(editing->task_limit_rate) : "",
             "none (5M, 500K)", 1095, 2580);
    // This replaces the tooltip that line() set to the placeholder, giving the longer explanation.
    txtLimitRate_->setToolTip("Write at most this many bytes per second: 5M = 5 MiB/s, 500K, "
                              "1.5G; empty or 0 for no limit");
    SkinLabel::make(picture, "lblLeaveOut", "Leave out", twRect(240, 2910, 855, 255));
    txtLeaveOut_ = line("txtLeaveOut", editing != nullptr ? editing->task_exclude : std::string(),
                        SelectionController::kLeaveOutHint, 1095, 2880);
    // As with the rate box, this fuller tip replaces the placeholder tooltip that line() set.
    txtLeaveOut_->setToolTip(QString("Leave out, several separated by ';': a name (") +
                             SelectionController::kLeaveOutHint +
                             "), a folder with a trailing '/', a path below the source "
                             "(photos/raw/, **/cache/)");
    // Rates and a typed "hh:mm", which for a task is a period (every hh:mm), never a time of day;
    // so no "No Auto" and no daily times.
    cboInterval_ = new QComboBox(picture);
    cboInterval_->setObjectName("cboInterval");
    cboInterval_->setEditable(true);
    // Typed text is not added to the list, but currentText() still returns it, so confirm() reads
    // a typed "hh:mm" as it stands.
    cboInterval_->setInsertPolicy(QComboBox::NoInsert);
    cboInterval_->setStyleSheet(Palette::fieldStyle());
    cboInterval_->addItems({"15 Min", "30 Min", "1  hrs", "2  hrs"});
    cboInterval_->lineEdit()->setPlaceholderText("Every (hh:mm)");
    cboInterval_->setToolTip("How often the task runs: a rate, or every hh:mm");
    // A new task starts with the offered interval; when editing, the task's own interval replaces
    // it further down.
    cboInterval_->setEditText(offeredInterval);
    // When editing, this goes to 4380, below the four selection rows; otherwise it takes 3180, the
    // row those rows would use.
    cboInterval_->setGeometry(twRect(240, editing != nullptr ? 4380 : 3180, 2535, 300));
    if (editing != nullptr) {
        txtTaskName_->setText(QString::fromStdString(editing->task_name));
        chkCatchUp_->setChecked(editing->task_catchup);
        chkOnChange_->setChecked(editing->task_onchange);
        chkKeepVersions_->setChecked(editing->task_keepversions);
        chkOnDrive_->setChecked(editing->task_ondrive);
        txtSource_ = line("txtSource", editing->task_source, "Source folder", 240, 3180);
        txtDestination_ =
            line("txtDestination", editing->task_destination, "Destination folder", 240, 3480);
        txtPattern_ = line("txtPattern", editing->task_filetypes, "File types (*.*)", 240, 3780);
        chkSubfolders_ = option("chkSubfolders", "Include sub-folders", 4080);
        chkSubfolders_->setChecked(editing->task_subfolders);
        // An empty name from rateNamed leaves the stored interval shown as stored, such as a typed
        // period.
        const std::string rate = UpdateRates::rateNamed(editing->task_interval);
        cboInterval_->setEditText(
            QString::fromStdString(rate.empty() ? editing->task_interval : rate));
    }
    ok_ = ImageButton::skinned("BOK", "OK", twRect(300, 890, 1140, 300), picture);
    cancel_ = ImageButton::skinned("BCancel", "Cancel", twRect(1560, 890, 1140, 300), picture);
    // Each button is put back to rest by entering the other one.
    connect(ok_, &ImageButton::hovered, cancel_, &ImageButton::toRest);
    connect(cancel_, &ImageButton::hovered, ok_, &ImageButton::toRest);
    connect(ok_, &ImageButton::releasedUp, this, &TaskInput::confirm);
    connect(cancel_, &ImageButton::releasedUp, this, &TaskInput::cancel);
    // It covers the whole picture and takes no mouse events, so it can frame whichever control
    // holds the focus without blocking clicks.
    new FocusMark(picture);
    DialogFrame::add(this);
    // Without a main window the dialog keeps Qt's default position.
    if (mainWindow != nullptr) {
        move(placement(mainWindow->frameGeometry()));
    }
    txtTaskName_->setFocus();
}

// The result is truncated toward zero. For example, a main window at left 100, top 50, 800 by 600
// gives left 400 + 50 = 450 and top 300 + 25 + 133.33 = 458. Here 2000 twips are 133.33 pixels at
// 15 twips a pixel.
QPoint TaskInput::placement(const QRect& main) {
    const double left = main.width() / 2.0 + main.left() / 2.0;
    const double top = main.height() / 2.0 + main.top() / 2.0 + 2000.0 / 15.0;
    return QPoint(static_cast<int>(left), static_cast<int>(top));
}

void TaskInput::confirm() {
    // An empty name keeps the dialog open and moves the focus back to the name box, with no
    // message. A name of only spaces is not empty and passes.
    if (txtTaskName_->text().isEmpty()) {
        txtTaskName_->setFocus();
        return;
    }
    TaskOptions options;
    options.catchUp = chkCatchUp_->isChecked();
    options.onChange = chkOnChange_->isChecked();
    options.keepVersions = chkKeepVersions_->isChecked();
    options.onDrive = chkOnDrive_->isChecked();
    options.exclude = txtLeaveOut_->text();
    options.limitRate = txtLimitRate_->text();
    // The task's own interval: the window's update box plays no part.
    options.interval = cboInterval_->currentText();
    // txtSource_ exists only when editing, so hasSelection is true only for an edited task. The
    // other three selection controls were created together with it.
    if (txtSource_ != nullptr) {
        options.hasSelection = true;
        options.source = txtSource_->text();
        options.destination = txtDestination_->text();
        options.pattern = txtPattern_->text();
        options.subfolders = chkSubfolders_->isChecked();
    }
    // On false the dialog stays open with everything as typed, so the user can correct the
    // entries.
    if (save_(txtTaskName_->text(), options)) {
        accept();
    }
}

void TaskInput::cancel() {
    reject();
}

// QDialog's own handling would reject on Escape and press a default button on Enter. Here both
// keys go through the same paths as the image buttons, so Enter can leave the dialog open when
// confirm() refuses.
void TaskInput::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        confirm();
    } else if (e->key() == Qt::Key_Escape) {
        cancel();
    } else {
        QDialog::keyPressEvent(e);
    }
}

} // namespace tavelin::gui
