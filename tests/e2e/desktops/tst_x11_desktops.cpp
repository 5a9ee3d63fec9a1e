// The real program under the window managers of the big desktops on X11:
// KWin (kwin_x11), mutter and GNOME Shell, on the test's own Xvfb. Shown at the start, Esc
// hides it, the hotkey brings it back on the desktop the user is on with the
// focus in the code field, a code and Enter start the item, and so does a
// burst of the hotkey and a code typed with no pause. With no way back, Esc
// minimizes it to the taskbar.
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace E2E;

namespace {

// The window manager that `command` starts on the test's own Xvfb, with a
// second private bus as the system bus (mutter asks logind there), and
// trayer as the tray host when `tray`.
XSession::Options underWindowManager(const QStringList &command, bool tray)
{
    XSession::Options options;
    options.windowManager = true;
    options.windowManagerCommand = command;
    options.trayHost = tray;
    options.systemBus = true;
    return options;
}

const QStringList kKWin{QStringLiteral("kwin_x11")};
const QStringList kMutter{QStringLiteral("mutter"), QStringLiteral("--x11"),
                          QStringLiteral("--replace")};

const QStringList kGnomeShell{QStringLiteral("gnome-shell"), QStringLiteral("--x11"),
                              QStringLiteral("--replace")};

// True while another client holds the keyboard grabbed (GNOME Shell's overview).
bool keyboardGrabbed(XDisplay &x)
{
    xcb_connection_t *c = x.connection();
    xcb_grab_keyboard_reply_t *reply =
        xcb_grab_keyboard_reply(c,
                                xcb_grab_keyboard(c, 0, x.root(), XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    const bool grabbed = !reply || reply->status != XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (!grabbed) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    return grabbed;
}

// GNOME Shell starts in its overview, which holds the keyboard: closed with
// Esc as a user would, once it is up. Other window managers have none.
bool closeTheOverview(XDisplay &x, bool isGnomeShell)
{
    if (!isGnomeShell || !x.waitUntil([&] { return keyboardGrabbed(x); }, 5000))
        return true;
    return x.tapKey(QStringLiteral("Escape")) &&
           x.waitUntil([&] { return !keyboardGrabbed(x); }, 10000);
}

// A window manager holds the keyboard a moment after a switch of desktops or
// of the focus: no passive grab sees a key then. A user's press comes later.
bool keyboardFree(XDisplay &x)
{
    return x.waitUntil([&] { return !keyboardGrabbed(x); }, 5000);
}

// After a switch of desktops a window manager may still hand the focus to the
// window it remembers for that desktop, a moment later (KWin does, under load):
// the focus is taken as the user's once it has stayed on the window a while.
bool focusSettledOn(XDisplay &x, Window window)
{
    QElapsedTimer steady;
    return x.waitUntil(
        [&] {
            if (!x.isSameOrAncestor(window, x.inputFocus())) {
                steady.invalidate();
                return false;
            }
            if (!steady.isValid())
                steady.start();
            return steady.elapsed() >= 300;
        },
        5000);
}

const QStringList kCtrlAlt = {QStringLiteral("Control_L"), QStringLiteral("Alt_L")};

} // namespace

class TestX11Desktops : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theMainPathUnderTheWindowManager_data()
    {
        QTest::addColumn<QStringList>("windowManager");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QByteArray>("name"); // the window manager's _NET_WM_NAME
        QTest::newRow("kwin_x11, tray") << kKWin << true << QByteArray("KWin");
        QTest::newRow("kwin_x11, no tray") << kKWin << false << QByteArray("KWin");
        QTest::newRow("mutter, tray") << kMutter << true << QByteArray("Mutter");
        QTest::newRow("mutter, no tray") << kMutter << false << QByteArray("Mutter");
        QTest::newRow("gnome-shell, tray") << kGnomeShell << true << QByteArray("GNOME Shell");
    }
    void theMainPathUnderTheWindowManager()
    {
        QFETCH(QStringList, windowManager);
        QFETCH(bool, tray);
        QFETCH(QByteArray, name);
        XSession session(underWindowManager(windowManager, tray));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        QCOMPARE(x.property(x.windowManagerCheck(), "_NET_WM_NAME"), name);
        QVERIFY(closeTheOverview(x, windowManager == kGnomeShell));
        const QString records = session.home() + QStringLiteral("/records");
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.recordLaunchesIn(records));
        QVERIFY(tavolin.writeIni(
            TavolinProcess::settings("LoadMinimized=0\nAllowHotKey=1\nHotKey=Ctrl+Alt+Q\n",
                                     TavolinProcess::recorderItem("ab", "\"typed\"") +
                                         TavolinProcess::recorderItem("abc", "\"burst\""))));
        QVERIFY(tavolin.start());

        // Shown at the start, with the focus.
        Window window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());
        QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));

        // Esc hides it: with the tray icon, or with the hotkey as the way back
        // where no tray is; withdrawn either way.
        QVERIFY(x.tapKey(QStringLiteral("Escape")));
        QVERIFY(x.waitForNotViewable(window));
        QVERIFY2(x.waitUntil([&] { return x.wmState(window) == 0; }, 5000),
                 qPrintable(QString::number(x.wmState(window))));

        // On another desktop, with another program focused there, the hotkey
        // brings it there with the focus in the code field.
        QVERIFY(session.xdotool({QStringLiteral("set_num_desktops"), QStringLiteral("2")}).ok());
        QVERIFY(x.waitUntil(
            [&] {
                const quint32 n = x.cardinal(x.root(), "_NET_NUMBER_OF_DESKTOPS");
                return n != 0xFFFFFFFF && n >= 2;
            },
            5000));
        const quint32 desktop = 1;
        QVERIFY(session.xdotool({QStringLiteral("set_desktop"), QString::number(desktop)}).ok());
        QVERIFY(x.waitUntil([&] { return x.cardinal(x.root(), "_NET_CURRENT_DESKTOP") == desktop; },
                            5000));
        const Window other = x.createOtherWindow();
        QVERIFY(other != 0);
        QVERIFY(session.focusWindow(other));
        QVERIFY(focusSettledOn(x, other));
        QVERIFY(keyboardFree(x));
        QVERIFY(x.tapKey(QStringLiteral("q"), kCtrlAlt));
        window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());
        QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
        const quint32 onDesktop = x.cardinal(window, "_NET_WM_DESKTOP");
        QVERIFY2(onDesktop == desktop && x.cardinal(x.root(), "_NET_CURRENT_DESKTOP") == desktop,
                 qPrintable(QStringLiteral("on desktop %1, the user on %2")
                                .arg(onDesktop)
                                .arg(x.cardinal(x.root(), "_NET_CURRENT_DESKTOP"))));

        // Typed without giving any window the focus: the code field has it.
        QVERIFY(session.xdotool({QStringLiteral("type"), QStringLiteral("ab")}).ok());
        QVERIFY(session.xdotool({QStringLiteral("key"), QStringLiteral("Return")}).ok());
        QList<Record> found;
        QVERIFY2(x.waitUntil(
                     [&] {
                         found = Recorder::read(records);
                         return !found.isEmpty();
                     },
                     10000),
                 qPrintable(QStringLiteral("focus in the window: %1, viewable: %2; %3")
                                .arg(x.isSameOrAncestor(window, x.inputFocus()))
                                .arg(x.mapState(window) == MapState::Viewable)
                                .arg(QString::fromLocal8Bit(tavolin.standardError()))));
        QCOMPARE(found.first().arguments, QStringList{QStringLiteral("typed")});
        QVERIFY(x.waitForNotViewable(window));

        // The hotkey and a code at once, with no pause, from another program.
        QVERIFY(session.focusWindow(other));
        QVERIFY(keyboardFree(x));
        QVERIFY(x.burst(kCtrlAlt, QStringLiteral("q"),
                        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                         QStringLiteral("Return")}));
        QVERIFY2(x.waitUntil(
                     [&] {
                         found = Recorder::read(records);
                         return found.size() >= 2;
                     },
                     10000),
                 tavolin.standardError().constData());
        QCOMPARE(found.last().arguments, QStringList{QStringLiteral("burst")});
        QVERIFY(tavolin.isRunning());
    }

    // With neither a tray nor a hotkey, Esc (or a hidden start) minimizes the
    // window to the taskbar, and the window manager's activation (a click on its entry)
    // brings it back with the focus.
    void withNoWayBackEscMinimizesToTheTaskbar_data()
    {
        QTest::addColumn<QStringList>("windowManager");
        QTest::addColumn<bool>("hiddenStart");
        QTest::newRow("kwin_x11, Esc") << kKWin << false;
        QTest::newRow("mutter, Esc") << kMutter << false;
        // A hidden start goes to the taskbar iconic from its first map.
        QTest::newRow("kwin_x11, hidden start") << kKWin << true;
        QTest::newRow("mutter, hidden start") << kMutter << true;
    }
    void withNoWayBackEscMinimizesToTheTaskbar()
    {
        QFETCH(QStringList, windowManager);
        QFETCH(bool, hiddenStart);
        XSession session(underWindowManager(windowManager, false));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.writeIni(
            TavolinProcess::settings(hiddenStart ? "LoadMinimized=1\nAllowHotKey=0\n"
                                                 : "LoadMinimized=0\nAllowHotKey=0\n")));
        QVERIFY(tavolin.start());
        Window window = 0;
        if (hiddenStart) {
            // Never viewable: the window is found as soon as the window manager keeps it iconic.
            x.waitUntil(
                [&] {
                    for (Window w : x.findWindows(
                             {QStringLiteral("Tavolin"), QString(), tavolin.pid(), false})) {
                        if (x.wmState(w) == 3)
                            window = w;
                    }
                    return window != 0;
                },
                10000);
        } else {
            window = tavolin.waitForMainWindow();
        }
        QVERIFY2(window != 0, tavolin.standardError().constData());
        if (!hiddenStart) {
            QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
            QVERIFY(x.tapKey(QStringLiteral("Escape")));
        }
        QVERIFY2(x.waitUntil([&] { return x.wmState(window) == 3; }, 5000),
                 qPrintable(QString::number(x.wmState(window))));
        QVERIFY(!x.info(window).netWmState.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));

        QVERIFY(session.xdotool({QStringLiteral("windowactivate"), QString::number(window)}).ok());
        QVERIFY(x.waitForViewable(window));
        QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
        QCOMPARE(x.wmState(window), 1);
    }
};

QTEST_GUILESS_MAIN(TestX11Desktops)
#include "tst_x11_desktops.moc"
