/*
 * Keeps one running program per user. claim() tries the lock file in the private folder; on
 * success it clears any leftover socket and listens, and on failure it connects to the holder's
 * socket and sends one byte. The listener reads that byte and emits showRequested() when it asks
 * for the window. runtimeFolder() picks the folder, each candidate passing privateFolder() first,
 * and the constructor fixes the lock and socket paths inside it. After a Failed claim, failure()
 * gives the reason.
 */
#include "gui/shell/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavelin::gui {

namespace {
// The one byte a later start sends: kShow makes the listener emit showRequested(); kNothing is
// read and only ends the connection.
constexpr char kShow = 's';
constexpr char kNothing = 'm';

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder), socketPath_(folder + "/tavelin.socket"),
      lock_(folder + "/tavelin.lock") {
    lock_.setStaleLockTime(0); // only a lock whose holder is gone is stale
    // A single newConnection signal may stand for several waiting clients, so the pending queue is
    // drained until it returns null.
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Only the first byte counts. The peer is disconnected after that first read
                // whatever it sent, which lets the sender's waitForDisconnected() in claim()
                // return.
                if (peer->read(1) == QByteArray(1, kShow)) {
                    emit showRequested();
                }
                peer->disconnectFromServer();
            });
            // Each peer is freed as soon as it disconnects, rather than staying alive as long as
            // the server does.
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
}

QString SingleInstance::privateFolder(const QString& path, bool create) {
    const QByteArray name = QFile::encodeName(path);
    // Room for the socket's name: a longer path cannot be listened on.
    if (name.size() + 16 > static_cast<qsizetype>(sizeof(sockaddr_un::sun_path))) {
        return path + " is too long a path for a socket";
    }
    // EEXIST is accepted: an existing folder is not remade or re-moded, it just has to pass the
    // checks below.
    if (create && ::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return "cannot make " + path + ": " + systemError(errno);
    }
    // Looked at through a descriptor that does not follow a link.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // ELOOP comes from O_NOFOLLOW meeting a symbolic link, ENOTDIR from O_DIRECTORY meeting a
        // file.
        return error == ELOOP || error == ENOTDIR
                   ? path + " is not a folder (a link or a file is in its place)"
                   : "cannot open " + path + ": " + systemError(error);
    }
    struct stat st {};
    // fstat on the open descriptor looks at the very folder that was opened, not whatever the path
    // may name by now.
    const int statResult = ::fstat(fd, &st);
    ::close(fd);
    if (statResult != 0) {
        return "cannot look at " + path + ": " + systemError(errno);
    }
    if (st.st_uid != ::geteuid()) {
        return path + " belongs to another user (uid " + QString::number(st.st_uid) + ")";
    }
    // Masking with 07777 also keeps the setuid, setgid and sticky bits, so a folder of mode 1700
    // is refused just as 0755 is; the latter reads "mode 755, not 700".
    if ((st.st_mode & 07777) != 0700) {
        return path + " is open to others (mode " + QString::number(st.st_mode & 07777, 8) +
               ", not 700)";
    }
    return {};
}

SingleInstance::Folder SingleInstance::runtimeFolder() {
    Folder result;
    const auto tryFolder = [&result](const QString& path, bool create) {
        const QString why = privateFolder(path, create);
        if (why.isEmpty()) {
            result.path = path;
            return true;
        }
        // Every refused candidate adds its reason, in the order the candidates were tried.
        result.refused << why;
        return false;
    };
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The session's runtime folder is only checked, never created.
    if (!runtime.isEmpty() && tryFolder(runtime, false)) {
        return result;
    }
    const QString uid = QString::number(::geteuid());
    // For example /tmp/tavelin-1000 when the effective uid is 1000 and the temporary folder is
    // /tmp.
    if (tryFolder(QDir::tempPath() + "/tavelin-" + uid, true)) {
        return result;
    }
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // An unset or relative XDG_CACHE_HOME falls back to $HOME/.cache. If HOME is not absolute
    // either, the cache candidate is skipped.
    if (!cache.startsWith('/')) {
        const QString home = qEnvironmentVariable("HOME");
        cache = home.startsWith('/') ? home + "/.cache" : QString();
    }
    if (!cache.isEmpty()) {
        // The cache folder itself may be missing on a fresh account.
        QDir().mkpath(cache);
        // The result is not checked: a refusal leaves result.path empty, which tells the caller
        // that no folder will do.
        tryFolder(cache + "/tavelin-" + uid, true);
    }
    return result;
}

SingleInstance::Claim SingleInstance::claim(bool showWindow) {
    if (lock_.tryLock(0)) {
        // Holding the lock shows that no live program is listening, so a socket file still on disk
        // is stale.
        QLocalServer::removeServer(socketPath_); // left by a program that died
        // UserAccessOption limits who may connect to the socket to this user.
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_.listen(socketPath_)) {
            // This program runs all the same; a second start cannot reach it.
            qWarning("tavelin: cannot listen on %s: %s", qPrintable(socketPath_),
                     qPrintable(server_.errorString()));
        }
        return Claim::First;
    }
    // LockFailedError means another process holds the lock. Any other error concerns the lock file
    // itself, and no handover is tried.
    if (lock_.error() != QLockFile::LockFailedError) {
        failure_ = "cannot make the lock " + lock_.fileName() + " (" +
                   (lock_.error() == QLockFile::PermissionError ? QString("permission denied")
                                                                : QString("unknown error")) +
                   ")";
        return Claim::Failed;
    }
    // Another program holds the lock; it may still be on its way to listening.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(500)) {
            socket.write(QByteArray(1, showWindow ? kShow : kNothing));
            socket.waitForBytesWritten(1000);
            // HandedOver is returned once connected, whether or not these waits succeed.
            socket.waitForDisconnected(1000);
            return Claim::HandedOver;
        }
        QThread::msleep(100);
    }
    qint64 pid = 0;
    QString host;
    QString app;
    lock_.getLockInfo(&pid, &host, &app);
    failure_ = "another Tavelin (process " + QString::number(pid) + ") holds the lock " +
               lock_.fileName() + " but does not answer on " + socketPath_;
    return Claim::Failed;
}

} // namespace tavelin::gui
