/*
 * Records each message's title and text, then returns a queued answer if there is one. A
 * non-interactive run returns the first offered of Ok, Yes, Retry, No and Cancel; otherwise a
 * skinned box runs modally.
 */
#include "gui/ui/MessageBoxes.h"

#include "gui/ui/SkinMessageBox.h"

namespace tavelin::gui {

int MessageBoxes::show(Icon icon, const QString& title, const QString& text, int buttons,
                       int defaultButton) {
    const QString shownTitle = title.isEmpty() ? QStringLiteral("Tavelin") : title;
    shown_.append(shownTitle + "|" + text);
    lastDefault_ = defaultButton;
    if (!answers_.empty()) {
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    if (!interactive_) {
        for (int b : {Ok, Yes, Retry, No, Cancel}) {
            if (buttons & b) {
                return b;
            }
        }
    }
    SkinMessageBox box(parent_, icon, shownTitle, text, buttons, defaultButton);
    box.exec();
    // A box closed without a choice counts as Cancel.
    return box.chosen() != 0 ? box.chosen() : Cancel;
}

} // namespace tavelin::gui
