#pragma once

#include <QString>

namespace tavelin::gui {

// What the task dialog asks besides the name.
struct TaskOptions {
    bool catchUp = true;
    bool onChange = false;
    bool keepVersions = false;
    bool onDrive = false;
    // The task's own interval: a rate ("15 Min") or "hh:mm", meaning every hh:mm.
    QString interval;
    // What the task leaves out ("Leave out"), as typed.
    QString exclude;
    // Bytes written per second at most ("Limit rate"), as typed: "5M", "500K"; empty: none.
    QString limitRate;
    // Only when editing a task: its selection as the dialog shows it.
    bool hasSelection = false;
    QString source;
    QString destination;
    QString pattern;
    bool subfolders = false;
};

} // namespace tavelin::gui
