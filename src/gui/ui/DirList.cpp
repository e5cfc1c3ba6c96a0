#include "gui/ui/DirList.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace tavelin::gui {

namespace {
// The folder's own name, without the indent and the arrow in front of it.
constexpr int kNameRole = Qt::UserRole + 1;
} // namespace

DirList::DirList(QWidget* parent) : QListWidget(parent) {
    // A double click or Enter opens the folder.
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item != nullptr) {
            setPath(item->data(Qt::UserRole).toString());
        }
    });
}

bool DirList::setPath(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (clean.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable()) {
        return false;
    }
    const bool changed = clean != path_;
    path_ = clean;
    fill();
    if (changed) {
        emit pathChanged();
    }
    return true;
}

void DirList::fill() {
    clear();
    QStringList parts = path_.split('/', Qt::SkipEmptyParts);
    QString at = "/";
    int depth = 0;
    auto add = [this](const QString& label, const QString& full, int indent, bool open) {
        auto* item =
            new QListWidgetItem(QString(indent * 2, ' ') + (open ? "\u25BE " : "\u25B8 ") + label);
        item->setData(Qt::UserRole, full);
        item->setData(kNameRole, label);
        addItem(item);
        return item;
    };
    QListWidgetItem* current = add("/", "/", depth++, true);
    for (const auto& part : parts) {
        at = at == "/" ? "/" + part : at + "/" + part;
        current = add(part, at, depth++, true);
    }
    setCurrentItem(current);
    const QDir dir(path_);
    const auto subs =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                      QDir::Name | QDir::IgnoreCase);
    for (const auto& sub : subs) {
        add(sub, dir.filePath(sub), depth, false);
    }
}

} // namespace tavelin::gui

namespace tavelin::gui {

void DirList::keyboardSearch(const QString& search) {
    if (search.isEmpty()) {
        return;
    }
    // Letters typed in quick succession make one name; a pause starts a new one.
    const bool continues =
        sinceTyped_.isValid() && sinceTyped_.elapsed() < QApplication::keyboardInputInterval();
    typed_ = continues ? typed_ + search : search;
    sinceTyped_.start();
    // A new name looks from the folder after the current one (typing "d" again goes on to the
    // next "d…" folder); a longer one may stay where it is.
    const int n = count();
    const int from = currentRow() < 0 ? 0 : currentRow() + (continues ? 0 : 1);
    for (int i = 0; i < n; ++i) {
        QListWidgetItem* it = item((from + i) % n);
        if (it->data(kNameRole).toString().startsWith(typed_, Qt::CaseInsensitive)) {
            setCurrentItem(it);
            scrollToItem(it);
            return;
        }
    }
}

} // namespace tavelin::gui
