#pragma once

#include "core/tasks/TaskRecord.h"
#include "gui/tasks/TaskOptions.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tavelin::gui {

class ImageButton;

// The task dialog: one name box, the task's options, OK and Cancel as image buttons. Enter acts
// as OK and Escape as Cancel.
class TaskInput : public QDialog {
    Q_OBJECT
  public:
    // What OK does with a name: true when the dialog is to close.
    using Save = std::function<bool(const QString& name, const TaskOptions& options)>;

    // A new task takes the window's selection and its own interval, which starts as
    // `offeredInterval`. With `editing`, the dialog is filled in with that task and also shows
    // its folders, pattern and sub-folders, which OK saves instead of the window's selection.
    TaskInput(QWidget* mainWindow, Save save, const QString& offeredInterval,
              const TaskRecord* editing = nullptr);

    // left = main width / 2 + main left / 2; top = main height / 2 + main top / 2 + 2000 twips.
    static QPoint placement(const QRect& mainWindow);

    QLineEdit* nameBox() const { return txtTaskName_; }
    QCheckBox* catchUpBox() const { return chkCatchUp_; }
    QCheckBox* onChangeBox() const { return chkOnChange_; }
    QCheckBox* keepVersionsBox() const { return chkKeepVersions_; }
    QCheckBox* onDriveBox() const { return chkOnDrive_; }
    QComboBox* intervalBox() const { return cboInterval_; }
    QLineEdit* leaveOutBox() const { return txtLeaveOut_; }
    QLineEdit* limitRateBox() const { return txtLimitRate_; }
    // Null unless editing.
    QLineEdit* sourceBox() const { return txtSource_; }
    QLineEdit* destinationBox() const { return txtDestination_; }
    QLineEdit* patternBox() const { return txtPattern_; }
    QCheckBox* subfoldersBox() const { return chkSubfolders_; }
    void confirm();
    void cancel();

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    QLineEdit* txtTaskName_;
    QCheckBox* chkCatchUp_;
    QCheckBox* chkOnChange_;
    QCheckBox* chkKeepVersions_;
    QCheckBox* chkOnDrive_;
    QLineEdit* txtLeaveOut_;
    QLineEdit* txtLimitRate_;
    QLineEdit* txtSource_ = nullptr;
    QLineEdit* txtDestination_ = nullptr;
    QLineEdit* txtPattern_ = nullptr;
    QCheckBox* chkSubfolders_ = nullptr;
    QComboBox* cboInterval_;
    ImageButton* ok_;
    ImageButton* cancel_;
    Save save_;
};

} // namespace tavelin::gui
