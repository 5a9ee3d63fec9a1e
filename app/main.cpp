#include "Dialogs.h"
#include "Exec.h"
#include "FirstExposure.h"
#include "Identity.h"
#include "RealPlatform.h"
#include "SessionEnd.h"
#include "SettingsKeys.h"
#include "SettingsPath.h"
#include "SettingsPreload.h"
#include "TrayIcon.h"
#include "WayBackRecord.h"
#include "WindowSystem.h"
#include "dbus/BusOpenService.h"
#include "dbus/DesktopNotification.h"
#include "xdg/FlockInstanceLock.h"
#include "xdg/FreedMemory.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The longest the session-bus interface waits for the window's first paint.
constexpr int PublishWaitMs = 200;

// Before the title is set, a program's title is its file name up to the first
// dot, with the letters after the first in lower case.
QString defaultTitle(const char *argv0)
{
    QString name = QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
    name = name.section(QLatin1Char('.'), 0, 0);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

constexpr const char HelpText[] =
    "Usage: tavolin [--help | --version]\n"
    "\n"
    "A keyboard launcher: type the short code of an item of your catalogue and\n"
    "press Enter, and its program, document, folder or web address opens.\n"
    "\n"
    "Started without options it waits hidden, in the system tray where there is one,\n"
    "and tells where to find it at the first start. Bring its window up with a click\n"
    "on the tray icon, with the global hotkey set on its page \"Options\", or with\n"
    "  gdbus call --session --dest org.tavolin.Tavolin \\\n"
    "    --object-path /org/tavolin/Tavolin --method org.tavolin.Tavolin.Open\n"
    "which the desktop's own shortcut settings can bind to a key (Wayland).\n"
    "Only one copy runs per user session. Any other argument is ignored.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/Tavolin/tavolin.ini (default ~/.config/Tavolin).\n"
    "See tavolin(1).\n";

// --help and --version answer before anything starts; every other argument
// is left to the toolkit, which takes its own and ignores the rest. True when
// the program has answered and ends.
bool answeredCommandLine(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText, stdout);
            return true;
        }
        if (arg == "--version") {
            std::fputs("tavolin " TAVOLIN_VERSION "\n", stdout);
            return true;
        }
    }
    return false;
}

// A start that hides says where the program went: at the first start, and
// whenever the way back has changed since the last start that said it. The
// desktop shows it as a notification; a terminal gets it on standard output.
void tellWayBack(TMainForm &form, bool firstStart)
{
    if (!form.isOutOfSight())
        return;
    const WayBack way = form.wayBack();
    const QString key = way.key();
    const QString record = GetWayBackRecordPath();
    const std::optional<QString> previous = readWayBackRecord(record);
    if (shouldTellWayBack(firstStart, previous, key)) {
        const QString text = way.text();
        std::fprintf(stdout, "%s\n", qPrintable(text));
        std::fflush(stdout);
        notifyDesktop(QStringLiteral("Tavolin"), text);
    }
    if (previous != key)
        writeWayBackRecord(record, key);
}

} // namespace

int main(int argc, char **argv)
{
    keepFreedMemoryReturnable();
    if (answeredCommandLine(argc, argv))
        return 0;
    const WindowSystemChoice choice = chooseWindowSystem();
    if (!choice.problem.isEmpty()) {
        std::fprintf(stderr, "tavolin: %s.\n", qPrintable(choice.problem));
        return 1;
    }
    if (!choice.note.isEmpty())
        std::fprintf(stderr, "tavolin: %s.\n", qPrintable(choice.note));

    // The settings file is read and parsed while the window system and the
    // widgets start.
    // The window's options come first, so that it is shown while the rest
    // of a long file is parsed.
    const QString settingsPath = GetSettingsFilePath();
    const bool firstStart = !QFileInfo::exists(settingsPath);
    SettingsPreload settings(settingsPath, SettingsKeys::CommonSection);

    // The platform goes to the toolkit as an argument, not through the
    // environment, so that the programs we start do not inherit it.
    QByteArray platformOption = QByteArrayLiteral("-platform");
    QByteArray platformName = choice.qtPlatform;
    std::vector<char *> args(argv, argv + argc);
    if (!platformName.isEmpty()) {
        args.insert(args.begin() + 1, {platformOption.data(), platformName.data()});
    }
    args.push_back(nullptr);
    int qtArgc = int(args.size()) - 1;

    QApplication app(qtArgc, args.data());
    useSharedMemoryBuffersOnWayland();
    app.setQuitOnLastWindowClosed(false);
    app.setApplicationName(QStringLiteral("tavolin"));
    app.setDesktopFileName(QStringLiteral("tavolin"));

    FlockInstanceLock lock;
    switch (lock.acquire(QString::fromLatin1(SingleInstanceName))) {
    case InstanceLock::Outcome::Acquired:
        break;
    case InstanceLock::Outcome::HeldByAnother: {
        QMessageBox box(QMessageBox::NoIcon, defaultTitle(argv[0]),
                        QStringLiteral("An another instance of application is running!"),
                        QMessageBox::Ok);
        box.exec();
        return 0;
    }
    case InstanceLock::Outcome::Unusable: {
        // No copy is known to run: say what stands in the way, not that one does.
        const QString text =
            QStringLiteral("Tavolin cannot make sure that only one copy of it runs, "
                           "so it does not start.\n") +
            lock.errorString();
        std::fprintf(stderr, "tavolin: %s\n", qPrintable(text));
        QMessageBox box(QMessageBox::Critical, defaultTitle(argv[0]), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 1;
    }
    }

    // From here on a SIGTERM waits in the queue for the window to handle it.
    SessionEnd sessionEnd;

    RealPlatform platform;
    // The end of the session is handled from here on, also while a box of
    // the load is open: the boxes close, the load ends, and the window then
    // saves and ends.
    TMainForm *ready = nullptr;
    bool endPending = false;
    QObject::connect(&sessionEnd, &SessionEnd::endRequested, &app, [&] {
        platform.bundle().dialogs.closeForSessionEnd();
        if (ready)
            ready->QueryEndSessionMessage();
        else
            endPending = true;
    });
    sessionEnd.listen();
    // The window goes to the screen before the rows of a long list are made;
    // no input is handled before they are in.
    TMainForm MainForm(platform.bundle(), nullptr, {&settings, true});
    ready = &MainForm;
    // A hidden start never puts the window on the screen: shown for a moment,
    // it could take the focus, and losing it again would count as a switch to
    // another program.
    if (!endPending && !MainForm.LoadMinimizedSwitch->isChecked())
        MainForm.show();
    // The session-bus interface comes once the window is painted: its round
    // trips to the bus would hold up the first paint. A hidden start
    // publishes it at once, and a window not painted soon waits no longer.
    bool published = false;
    const auto publishOpen = [&] {
        if (std::exchange(published, true))
            return;
        QObject::connect(&platform.publishOpenInterface(), &BusOpenService::openRequested,
                         &MainForm, &TMainForm::OpenRequestMessage);
    };
    if (QWindow *window = MainForm.windowHandle(); window && MainForm.isVisible()) {
        window->installEventFilter(
            new FirstExposure(window, [&] { QTimer::singleShot(0, &MainForm, publishOpen); }));
        QTimer::singleShot(PublishWaitMs, &MainForm, publishOpen);
    }
    MainForm.fillCatalogue();
    // The parsed file is gone now: the pages it held go back.
    giveBackFreedMemory();
    if (endPending)
        MainForm.QueryEndSessionMessage();
    // Ended before the loop runs (the quit it posted may have been taken by
    // a wait of the start): nothing more to do.
    if (MainForm.isEnding())
        return 0;
    if (!MainForm.isVisible())
        publishOpen();

    MainForm.startUpHidden();
    // Where the window went is said once the desktop has said whether a tray
    // shows the icon (the rule has placed the window by then).
    TrayIcon &tray = platform.bundle().tray;
    if (tray.isAvailabilityKnown())
        tellWayBack(MainForm, firstStart);
    else
        QObject::connect(
            &tray, &TrayIcon::availabilitySettled, &MainForm,
            [&MainForm, firstStart] { tellWayBack(MainForm, firstStart); },
            Qt::SingleShotConnection);
    app.exec();
    // Every way of ending is a normal one.
    return 0;
}
