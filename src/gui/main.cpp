// Start-up: parses the few options, creates the main window and shows it, nothing else.
#include "core/net/TcpShareProbe.h"
#include "core/platform/DiskVolumeIdentity.h"
#include "core/platform/MountTable.h"
#include "core/tasks/TaskDatabaseLocation.h"
#include "core/util/SystemClock.h"
#include "core/util/Version.h"
#include "gui/shell/ExitSignals.h"
#include "gui/shell/FrmMain.h"
#include "gui/shell/SingleInstance.h"
#include "gui/ui/MessageBoxes.h"

#include <QApplication>
#include <QSessionManager>
#include <QSettings>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Passes only these three variables on to the task-database lookup. A variable that is unset gets
// no entry at all; it is not stored as an empty string.
std::map<std::string, std::string> environment() {
    std::map<std::string, std::string> env;
    for (const char* name : {"TAVELIN_DB", "XDG_DATA_HOME", "HOME"}) {
        if (const char* value = std::getenv(name)) {
            env[name] = value;
        }
    }
    return env;
}

// XDG_CONFIG_HOME is used only when it is an absolute path, that is, when it starts with '/'.
// Otherwise the result is $HOME/.config, and with HOME unset as well it becomes "/.config".
std::string configHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

} // namespace

const char* const kUsage =
    "usage: tavelin [-min]\n"
    "Keeps destination folders up to date with source folders; lives in the notification\n"
    "area and runs the scheduled tasks while it runs.\n"
    "  -min        start in the notification area (a program already running: nothing more)\n"
    "  --version   print the version\n"
    "  --help, -h  print this help\n"
    "A second start brings the running window forward.\n"
    "Settings: $XDG_CONFIG_HOME/Tavelin/Tavelin.conf (~/.config/Tavelin/Tavelin.conf).\n"
    "Tasks: $TAVELIN_DB, else tasks.db beside the program, else\n"
    "$XDG_DATA_HOME/Tavelin/tasks.db (~/.local/share/Tavelin/tasks.db).\n"
    "Without a desktop, 'tavelin-cli serve' runs the tasks headless (see tavelin-cli --help).\n";

const char* const kNoDisplay =
    "tavelin: no display to show the window on; use 'tavelin-cli serve' to run the tasks "
    "headless\n";

// While the application starts, Qt's complaints about a display that cannot be opened are
// replaced by one line of ours.
void startupMessages(QtMsgType type, const QMessageLogContext&, const QString&) {
    // Every non-fatal message is dropped while this handler is installed. A fatal one prints our
    // single line and ends the process with _Exit, which runs no atexit handlers and no static
    // destructors.
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::_Exit(1);
    }
}

// The program cannot run: it says why on stderr and in a message box, never silently.
int cannotStart(const QString& why) {
    // Flushed before the message box is built, so the reason is already on stderr whatever happens
    // while the box is shown.
    std::fprintf(stderr, "tavelin: cannot start: %s\n", qPrintable(why));
    std::fflush(stderr);
    tavelin::gui::MessageBoxes messages;
    messages.show(tavelin::gui::MessageBoxes::Icon::Critical, "Tavelin",
                  "Tavelin cannot start: " + why, tavelin::gui::MessageBoxes::Ok);
    return 1;
}

int runProgram(int argc, char** argv) {
    // --version and --help are recognised only as the sole argument. They are answered before any
    // Qt object exists, so they work without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Tavelin %s\n", tavelin::Version::text().c_str());
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && v[0] != '\0';
    };
    // Checked before QApplication is built. When none of the three is set, the program says so and
    // exits with 1 instead of leaving Qt to fail. Setting QT_QPA_PLATFORM alone is enough to go
    // on.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    // The quiet handler is in place only while QApplication is constructed; the previous handler
    // is put back straight after.
    const QtMessageHandler previous = qInstallMessageHandler(startupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName("Tavelin");
    QApplication::setOrganizationName("Tavelin");
    QApplication::setApplicationVersion(QString::fromStdString(tavelin::Version::text()));
    // The program stays in the notification area, so closing the last window must not end the
    // event loop.
    QApplication::setQuitOnLastWindowClosed(false);

    // The remaining arguments, joined with spaces, must be exactly "-min" for a minimised start;
    // any other or extra word gives a normal start. The same joined text is handed on to the
    // window's dependencies.
    QStringList rest = QCoreApplication::arguments().mid(1);
    const bool minimised = rest.join(' ') == "-min";
    using tavelin::gui::SingleInstance;
    const SingleInstance::Folder folder = SingleInstance::runtimeFolder();
    // An empty path means no folder was accepted; the refused candidates, joined by "; ", make the
    // reason.
    if (folder.path.isEmpty()) {
        return cannotStart("no private folder for its lock: " + folder.refused.join("; "));
    }
    SingleInstance instance(folder.path);
    // A start without -min asks for the window to be shown. HandedOver means a running instance
    // took the request, so this process ends with 0.
    switch (instance.claim(!minimised)) {
    case SingleInstance::Claim::HandedOver:
        return 0; // the running program took over
    case SingleInstance::Claim::Failed:
        return cannotStart(instance.failure());
    case SingleInstance::Claim::First:
        break;
    }
    tavelin::SystemClock clock;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Mounts are read from this process's mountinfo. With XDG_RUNTIME_DIR set, its gvfs folder is
    // passed as well; otherwise an empty string is passed.
    tavelin::MountTable volumes("/proc/self/mountinfo", runtimeDir.isEmpty()
                                                            ? std::string()
                                                            : (runtimeDir + "/gvfs").toStdString());
    tavelin::DiskVolumeIdentity volumeIdentity;
    tavelin::gui::MessageBoxes messages;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Tavelin", "Tavelin");
    const QString program = QCoreApplication::applicationFilePath();
    // Aggregate initialisation in field order. The slot given nullptr is filled just below with
    // the share probe's address. The probe is declared before the window, so it is destroyed after
    // it.
    tavelin::gui::MainDependencies deps{
        clock,
        volumes,
        messages,
        settings,
        tavelin::TaskDatabaseLocation::resolve(
            "", environment(), QCoreApplication::applicationDirPath().toStdString()),
        program,
        rest.join(' '),
        tavelin::AutostartEntry(configHome()),
        QSystemTrayIcon::isSystemTrayAvailable(),
        [] { QCoreApplication::exit(0); },
        TAVELIN_WEBSITE,
        TAVELIN_EMAIL,
        nullptr,
        &volumeIdentity,
        QString()};
    const tavelin::TcpShareProbe shareProbe;
    deps.shareProbe = &shareProbe;
    tavelin::gui::FrmMain window(std::move(deps));
    // A later start that hands over makes this instance emit showRequested, which brings the
    // window out of the tray.
    QObject::connect(&instance, &tavelin::gui::SingleInstance::showRequested, &window,
                     &tavelin::gui::FrmMain::showFromTray);
    // A signal or the end of the desktop session ends the program as Exit does.
    tavelin::gui::ExitSignals exitSignals;
    QObject::connect(&exitSignals, &tavelin::gui::ExitSignals::exitRequested, &window,
                     &tavelin::gui::FrmMain::exitProgram);
    // When the session manager asks applications to save their data, the window's settings are
    // written at that moment.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.saveSettings(); });
    // startUp runs before showAfterLoad. exec then returns the code given to
    // QCoreApplication::exit, which the exit callback in the dependencies calls with 0.
    window.startUp();
    window.showAfterLoad();
    return app.exec();
}

// All the work is in runProgram, so its locals, the QApplication among them, are destroyed before
// main returns.
int main(int argc, char** argv) {
    return runProgram(argc, argv);
}
