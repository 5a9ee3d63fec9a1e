#include "AboutUnit.h"
#include "Dialogs.h"
#include "Exec.h"
#include "Identity.h"
#include "RealPlatform.h"
#include "SessionEnd.h"
#include "SettingsKeys.h"
#include "SettingsPath.h"
#include "SettingsPreload.h"
#include "WindowSystem.h"
#include "xdg/FlockInstanceLock.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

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

} // namespace

int main(int argc, char **argv)
{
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
    SettingsPreload settings(GetSettingsFilePath(), SettingsKeys::CommonSection);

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
    MainForm.fillCatalogue();
    TAboutBox AboutBox(platform.bundle().shell, &MainForm);
    MainForm.AboutBox = &AboutBox;
    if (endPending)
        MainForm.QueryEndSessionMessage();
    // Ended before the loop runs (the quit it posted may have been taken by
    // a wait of the start): nothing more to do.
    if (MainForm.isEnding())
        return 0;
    platform.publishOpenInterface();

    MainForm.startUpHidden();
    app.exec();
    // Every way of ending is a normal one.
    return 0;
}
