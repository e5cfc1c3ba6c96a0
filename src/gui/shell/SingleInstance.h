#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tavelin::gui {

// One program per user. The first start holds a lock and listens on a local socket in a folder
// of the user's own; a later start hands its wish to the first and ends: a plain start brings
// the running window forward, "-min" asks for nothing more.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Claim {
        First,      // this is the first program; it now listens
        HandedOver, // another one runs and has been told
        Failed      // neither: failure() says why
    };

    // Where the lock and the socket may live, best first, and why the others were passed by.
    struct Folder {
        QString path; // empty: no folder will do
        QStringList refused;
    };

    // `folder`: a private folder of the user's own (see privateFolder()).
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);

    Claim claim(bool showWindow);
    QString failure() const { return failure_; }

    // The user's runtime folder ($XDG_RUNTIME_DIR); else tavelin-UID in the temporary folder;
    // else tavelin in the user's cache folder. Each is used only when it is a real folder (no
    // link) that the user owns and nobody else may enter (mode 0700): whoever could put a lock
    // there could keep the program from starting. The last two are made when missing.
    static Folder runtimeFolder();
    // Empty when `path` will do (made 0700 when missing and `create`); else why not.
    static QString privateFolder(const QString& path, bool create);

  signals:
    void showRequested();

  private:
    QString folder_;
    QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
    QString failure_;
};

} // namespace tavelin::gui
