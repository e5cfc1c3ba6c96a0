/*
 * Lists the files of path_ that match pattern_ and are not excluded, sorted by name regardless of
 * case. Every setter rebuilds the list at once.
 */
#include "gui/ui/FileList.h"

#include "core/copy/WildcardPattern.h"

#include <QDir>

namespace tavelin::gui {

FileList::FileList(QWidget* parent) : QListWidget(parent) {}

void FileList::setPattern(const QString& pattern) {
    pattern_ = pattern;
    fill();
}

void FileList::setPath(const QString& path) {
    path_ = path;
    fill();
}

void FileList::setExclusions(const QString& exclude) {
    auto rules = ExclusionRules::parse(exclude.toStdString());
    // A text that fails to parse leaves empty rules, so nothing is left out.
    exclusions_ = rules ? std::move(*rules) : ExclusionRules();
    fill();
}

void FileList::fill() {
    clear();
    // With no folder set, the list stays empty.
    if (path_.isEmpty()) {
        return;
    }
    const WildcardPattern pattern(pattern_.toStdString());
    const auto names = QDir(path_).entryList(QDir::Files | QDir::Hidden | QDir::System,
                                             QDir::Name | QDir::IgnoreCase);
    for (const auto& name : names) {
        const std::string text = name.toStdString();
        if (pattern.matches(text) && !exclusions_.excludes("", text, false)) {
            addItem(name);
        }
    }
}

} // namespace tavelin::gui
