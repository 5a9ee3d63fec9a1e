// The real program on a real desktop (Xvfb, openbox, a tray host): it starts
// hidden in the tray, a click brings it with the focus in the code field,
// switching away hides it, and Terminate and SIGTERM save and end it.
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QtTest>

#include <cstring>

using namespace E2E;
using namespace Qt::Literals::StringLiterals;

namespace {

// No layout switching while typing, no countdown: the code runs on Enter.
constexpr char kTypingKeys[] = "SwitchKeybLayout=0\nWaitForTime=0\n";

struct Desk
{
    XSession session{XSession::Desktop};
    TavolinProcess tavolin{session};
    QString records = session.home() + u"/records"_s;

    bool start(const QByteArray &ini)
    {
        if (!session.isReady() || !QDir().mkpath(records))
            return false;
        if (!ini.isNull() && !tavolin.writeIni(ini))
            return false;
        QProcessEnvironment env = tavolin.environment();
        env.insert(QString::fromLatin1(Recorder::DirVariable), records);
        tavolin.setEnvironment(env);
        return tavolin.start();
    }

    // Every Qt window carries _XEMBED_INFO, the main window included: the
    // icon is the small one that is not the main window.
    Window findTrayIcon()
    {
        WindowMatch match;
        match.wmClass = u"tavolin"_s;
        match.pid = tavolin.pid();
        match.xembed = true;
        for (Window w : session.x().findWindows(match)) {
            const WindowInfo info = session.x().info(w);
            if (info.name != u"Tavolin"_s && info.geometry.width() <= 64 &&
                info.geometry.height() <= 64)
                return w;
        }
        return 0;
    }

    bool trayIconShown()
    {
        const Window icon = findTrayIcon();
        return icon && session.x().mapState(icon) == MapState::Viewable;
    }

    // The icon once the tray host shows it; 0 on timeout.
    Window trayIcon(int timeoutMs = 10000)
    {
        return session.x().waitUntil([&] { return trayIconShown(); }, timeoutMs) ? findTrayIcon()
                                                                                 : 0;
    }

    // The main window, whatever its map state; 0 when it was never created.
    Window mainWindow()
    {
        WindowMatch match;
        match.name = u"Tavolin"_s;
        match.pid = tavolin.pid();
        const QList<Window> found = session.x().findWindows(match);
        for (Window w : found) {
            if (!session.x().info(w).overrideRedirect)
                return w;
        }
        return 0;
    }

    bool mainWindowViewable()
    {
        const Window w = mainWindow();
        return w && session.x().mapState(w) == MapState::Viewable;
    }

    // A catalogue item whose program notes each of its starts.
    QByteArray recorderItem() const
    {
        return "[rr]\nAppName="_ba + Recorder::path().toLocal8Bit() + "\n";
    }

    // The item's code typed into the focused window runs it.
    bool typedCodeRuns(Window window)
    {
        if (!session.typeText(window, u"rr"_s) || !session.key(window, {u"Return"_s}))
            return false;
        return session.x().waitUntil([&] { return !Recorder::read(records).isEmpty(); }, 10000);
    }

    // The tray menu while it is open; 0 when none.
    Window menuWindow()
    {
        WindowMatch match;
        match.pid = tavolin.pid();
        const Window icon = findTrayIcon();
        for (Window w : session.x().findWindows(match)) {
            const WindowInfo info = session.x().info(w);
            if (w != icon && info.overrideRedirect && info.mapState == MapState::Viewable &&
                info.geometry.height() > 40)
                return w;
        }
        return 0;
    }

    // Another program's window, answered once the window manager has made it
    // the active window, as it does with every new window: when the program's
    // window was active, that was a switch away from it, and its outcome is
    // on the way.
    Window otherWindow()
    {
        session.startBackground(u"xlogo"_s, {});
        WindowMatch match;
        match.wmClass = u"xlogo"_s;
        const Window other = session.x().waitForViewableWindow(match);
        if (!other)
            return 0;
        const bool active = session.x().waitUntil(
            [&] {
                return session.x().activeWindow() == other &&
                       session.x().isSameOrAncestor(other, session.x().inputFocus());
            },
            10000);
        return active ? other : 0;
    }

    // Lets the program take in what the window system told it (the loss of
    // the focus reaches it a little after the switch).
    void settle()
    {
        session.x().waitUntil([] { return false; }, 1500);
    }

    QString why()
    {
        return session.errorString() + u" tavolin said: "_s +
               QString::fromLocal8Bit(tavolin.standardError());
    }
};

} // namespace

class TestWindowE2E : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultStartIsHiddenInTheTray();
    void trayClickShowsWindowWithCodeFocused();
    void doubleClickOnIconOpensOnce();
    void switchingAwayHides_data();
    void switchingAwayHides();
    void firstShowingCentredByOuterSize();
    void minimizeButtonHidesToTray();
    void minimizeWhileEditingStaysInTaskbar();
    void aboutBoxGoesAndReturnsWithWindow();
    void hiddenStartWithoutMinimizeOnExitRunsOn();
    void terminateFromTrayMenuSavesAndEnds();
    void sigtermSavesAndEnds_data();
    void sigtermSavesAndEnds();
};

void TestWindowE2E::defaultStartIsHiddenInTheTray()
{
    Desk desk;
    QVERIFY2(desk.start(QByteArray()), qPrintable(desk.why())); // no settings file at all
    QVERIFY2(desk.trayIcon(), qPrintable(desk.why()));

    QVERIFY(desk.tavolin.isRunning());
    QVERIFY(!desk.mainWindowViewable());
    // No taskbar entry either: the window manager manages no window of ours.
    XDisplay &x = desk.session.x();
    const QByteArray clients = x.property(x.root(), "_NET_CLIENT_LIST");
    QVERIFY(x.windowManagerCheck()); // it keeps that list
    for (qsizetype i = 0; i + 4 <= clients.size(); i += 4) {
        quint32 client = 0;
        std::memcpy(&client, clients.constData() + i, 4);
        QVERIFY2(x.info(client).pid != desk.tavolin.pid(), qPrintable(x.info(client).name));
    }
}

void TestWindowE2E::trayClickShowsWindowWithCodeFocused()
{
    Desk desk;
    QVERIFY2(desk.start("[DovraneCommonSettings]\n"_ba + kTypingKeys + desk.recorderItem()),
             qPrintable(desk.why()));
    const Window icon = desk.trayIcon();
    QVERIFY2(icon, qPrintable(desk.why()));

    QVERIFY(desk.session.click(icon, 1));
    const Window window = desk.tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(desk.why()));
    QVERIFY(desk.session.x().waitUntil(
        [&] { return desk.session.x().isSameOrAncestor(window, desk.session.x().inputFocus()); },
        10000));
    // The open action took the icon away.
    QVERIFY2(desk.session.x().waitUntil([&] { return !desk.trayIconShown(); }, 10000),
             qPrintable(desk.why()));
    // The keys reach the code field: the item typed there runs, and after the
    // launch the window hides into the tray again.
    QVERIFY(desk.typedCodeRuns(window));
    QVERIFY2(desk.session.x().waitForNotViewable(window), qPrintable(desk.why()));
    QVERIFY(desk.trayIcon());
    QVERIFY(desk.tavolin.isRunning());
}

// The first click of a double click opens the window; the second must not
// land on the emptied tray, which would take the focus and hide it again.
void TestWindowE2E::doubleClickOnIconOpensOnce()
{
    Desk desk;
    QVERIFY2(desk.start("[DovraneCommonSettings]\n"_ba + kTypingKeys), qPrintable(desk.why()));
    const Window icon = desk.trayIcon();
    QVERIFY2(icon, qPrintable(desk.why()));

    QVERIFY(desk.session
                .xdotool({u"mousemove"_s, u"--window"_s, QString::number(icon), u"11"_s, u"11"_s,
                          u"click"_s, u"--repeat"_s, u"2"_s, u"--delay"_s, u"80"_s, u"1"_s})
                .ok());
    const Window window = desk.tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(desk.why()));
    desk.settle();
    QVERIFY2(desk.mainWindowViewable(), qPrintable(desk.why()));
    QVERIFY(desk.session.x().isSameOrAncestor(window, desk.session.x().inputFocus()));
    QVERIFY(!desk.trayIconShown());
    QVERIFY(desk.tavolin.isRunning());
}

void TestWindowE2E::switchingAwayHides_data()
{
    QTest::addColumn<bool>("deactivate");
    QTest::newRow("Deactivate off: the first switch hides") << false;
    QTest::newRow("Deactivate on: the first switch is spared") << true;
}

void TestWindowE2E::switchingAwayHides()
{
    QFETCH(bool, deactivate);
    Desk desk;
    const QByteArray ini =
        "[DovraneCommonSettings]\nLoadMinimized=0\nMinimizeOnExit=1\nCloseOnDeactive="_ba +
        (deactivate ? "1" : "0") + "\n" + kTypingKeys;
    QVERIFY2(desk.start(ini), qPrintable(desk.why()));
    const Window window = desk.tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(desk.why()));
    QVERIFY(desk.session.focusWindow(window));
    const Window other = desk.otherWindow();
    QVERIFY(other);

    QVERIFY(desk.session.focusWindow(other));
    if (deactivate) {
        desk.settle();
        QVERIFY(desk.mainWindowViewable());
        QVERIFY(desk.tavolin.isRunning());
        // Back and away again: now it hides.
        QVERIFY(desk.session.focusWindow(window));
        QVERIFY(desk.session.focusWindow(other));
    }
    QVERIFY2(desk.session.x().waitForNotViewable(window), qPrintable(desk.why()));
    QVERIFY(desk.trayIcon());
    QVERIFY(desk.tavolin.isRunning());
}

// The loaded position gives way to the centre of the screen, by the size the
// window has with the window manager's frame.
void TestWindowE2E::firstShowingCentredByOuterSize()
{
    Desk desk;
    QVERIFY2(desk.start("[DovraneCommonSettings]\nLoadMinimized=0\nFormLeft=5\nFormTop=6\n"),
             qPrintable(desk.why()));
    const Window window = desk.tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(desk.why()));
    QByteArray extents;
    QVERIFY(desk.session.x().waitUntil(
        [&] {
            extents = desk.session.x().property(window, "_NET_FRAME_EXTENTS");
            return extents.size() == 16;
        },
        10000));
    const auto *e =
        reinterpret_cast<const quint32 *>(extents.constData()); // left, right, top, bottom
    const QRect screen(0, 0, 1280, 1024);
    QRect outer;
    const auto centred = [&] {
        const QRect client = desk.session.x().info(window).geometry;
        outer = client.adjusted(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
        return outer.left() == (screen.width() - outer.width()) / 2 &&
               outer.top() == (screen.height() - outer.height()) / 2;
    };
    QVERIFY2(desk.session.x().waitUntil(centred, 10000),
             qPrintable(desk.why() + u"outer frame at %1,%2 size %3x%4"_s.arg(outer.left())
                                         .arg(outer.top())
                                         .arg(outer.width())
                                         .arg(outer.height())));
}

// The window manager's minimize is the program's minimize: the window goes to
// the tray, and the icon brings it back to stay.
void TestWindowE2E::minimizeButtonHidesToTray()
{
    Desk desk;
    QVERIFY2(desk.start("[DovraneCommonSettings]\nLoadMinimized=0\nMinimizeOnExit=1\n"_ba +
                        kTypingKeys + desk.recorderItem()),
             qPrintable(desk.why()));
    Window window = desk.tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(desk.why()));
    QVERIFY(desk.session.focusWindow(window));

    QVERIFY(desk.session.xdotool({u"windowminimize"_s, QString::number(window)}).ok());
    QVERIFY2(desk.session.x().waitForNotViewable(window), qPrintable(desk.why()));
    const Window icon = desk.trayIcon();
    QVERIFY2(icon, qPrintable(desk.why()));
    QVERIFY(desk.tavolin.isRunning());

    QVERIFY(desk.session.click(icon, 1));
    window = desk.tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(desk.why()));
    QVERIFY(!desk.session.x().info(window).netWmState.contains(u"_NET_WM_STATE_HIDDEN"_s));
    // Shown for good: the keys typed now reach the code field and run the item.
    QVERIFY(desk.typedCodeRuns(window));
}

// While an item is being edited the minimize button leaves the window in the
// taskbar: no tray icon, and restoring it shows it again.
void TestWindowE2E::minimizeWhileEditingStaysInTaskbar()
{
    Desk desk;
    QVERIFY2(desk.start("[DovraneCommonSettings]\nLoadMinimized=0\nMinimizeOnExit=1\n"_ba +
                        kTypingKeys + desk.recorderItem()),
             qPrintable(desk.why()));
    Window window = desk.tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(desk.why()));
    // The first row of the list (below the tabs, the code field and the list's header), then
    // "&Change".
    QVERIFY(desk.session.click(window, 1, 60, 125));
    QVERIFY(desk.session.key(window, {u"alt+c"_s}));
    desk.settle(); // the keys are taken in before the window manager's minimize

    QVERIFY(desk.session.xdotool({u"windowminimize"_s, QString::number(window)}).ok());
    QVERIFY(desk.session.x().waitUntil(
        [&] {
            return desk.session.x().info(window).netWmState.contains(u"_NET_WM_STATE_HIDDEN"_s);
        },
        10000));
    desk.settle();
    QVERIFY2(!desk.trayIconShown(), qPrintable(desk.why()));
    QVERIFY(desk.tavolin.isRunning());

    QVERIFY(desk.session.xdotool({u"windowactivate"_s, u"--sync"_s, QString::number(window)}).ok());
    QVERIFY(desk.session.x().waitForViewable(window));
    desk.settle();
    QVERIFY(desk.session.x().mapState(window) == MapState::Viewable);
    QVERIFY(!desk.trayIconShown());
}

// The About box open while the user switches away: it hides with the window,
// stays open, and the icon brings both back.
void TestWindowE2E::aboutBoxGoesAndReturnsWithWindow()
{
    Desk desk;
    QVERIFY2(
        desk.start(
            "[DovraneCommonSettings]\nLoadMinimized=0\nMinimizeOnExit=1\nCloseOnDeactive=0\n"_ba +
            kTypingKeys),
        qPrintable(desk.why()));
    Window window = desk.tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(desk.why()));
    // The other program's new window takes the activation from ours, which
    // hides; the icon brings it back.
    QVERIFY(desk.session.focusWindow(window));
    const Window other = desk.otherWindow();
    QVERIFY(other);
    QVERIFY2(desk.session.x().waitForNotViewable(window), qPrintable(desk.why()));
    const Window firstIcon = desk.trayIcon();
    QVERIFY(firstIcon);
    QVERIFY(desk.session.click(firstIcon, 1));
    window = desk.tavolin.waitForMainWindow();
    QVERIFY2(window, qPrintable(desk.why()));
    QVERIFY(desk.session.focusWindow(window));

    // "About..." sits at the left end of the bottom panel.
    QVERIFY(desk.session.click(window, 1, 40, 392));
    const Window about = desk.tavolin.waitForWindow(u"About"_s);
    QVERIFY2(about, qPrintable(desk.why()));

    QVERIFY(desk.session.focusWindow(other));
    QVERIFY2(desk.session.x().waitForNotViewable(window), qPrintable(desk.why()));
    QVERIFY(desk.session.x().waitForNotViewable(about));
    const Window icon = desk.trayIcon();
    QVERIFY(icon);

    QVERIFY(desk.session.click(icon, 1));
    QVERIFY(desk.session.x().waitForViewable(window));
    QVERIFY2(desk.tavolin.waitForWindow(u"About"_s), qPrintable(desk.why()));
    QVERIFY(desk.tavolin.isRunning());
}

// "Minimize on startup" with "Minimize on exit" off: hidden, and it stays
// running through a tray menu opened and dismissed; the icon opens it.
void TestWindowE2E::hiddenStartWithoutMinimizeOnExitRunsOn()
{
    Desk desk;
    QVERIFY2(desk.start("[DovraneCommonSettings]\nLoadMinimized=1\nMinimizeOnExit=0\n"),
             qPrintable(desk.why()));
    const Window icon = desk.trayIcon();
    QVERIFY2(icon, qPrintable(desk.why()));
    QVERIFY(!desk.mainWindowViewable());

    QVERIFY(desk.session.click(icon, 3));
    QVERIFY(desk.session.x().waitUntil([&] { return desk.menuWindow() != 0; }, 10000));
    QVERIFY(desk.session.xdotool({u"key"_s, u"Escape"_s}).ok());
    QVERIFY(desk.session.x().waitUntil([&] { return desk.menuWindow() == 0; }, 10000));
    desk.settle();
    QVERIFY2(desk.tavolin.isRunning(), qPrintable(desk.why()));

    QVERIFY(desk.session.click(icon, 1));
    QVERIFY2(desk.tavolin.waitForMainWindow(), qPrintable(desk.why()));
    QVERIFY(desk.tavolin.isRunning());
}

void TestWindowE2E::terminateFromTrayMenuSavesAndEnds()
{
    Desk desk;
    // A position the first showing replaces: the save writes the new one.
    QVERIFY2(desk.start("[DovraneCommonSettings]\nFormLeft=1\nFormTop=2\n"),
             qPrintable(desk.why()));
    const Window icon = desk.trayIcon();
    QVERIFY2(icon, qPrintable(desk.why()));

    QVERIFY(desk.session.click(icon, 3));
    Window menu = 0;
    QVERIFY(desk.session.x().waitUntil([&] { return (menu = desk.menuWindow()) != 0; }, 10000));
    // "Open Tavolin", a separator, "Terminate": the last item is at the bottom.
    const QRect geometry = desk.session.x().info(menu).geometry;
    QVERIFY(desk.session.click(menu, 1, geometry.width() / 2, geometry.height() - 8));

    const std::optional<int> code = desk.tavolin.waitForExit();
    QVERIFY2(code.has_value(), qPrintable(desk.why()));
    QCOMPARE(*code, 0);
    const QByteArray saved = desk.tavolin.readIni();
    QVERIFY2(!saved.contains("FormLeft=1\n"), saved.constData());
    QVERIFY2(saved.contains("FormLeft="), saved.constData());
}

void TestWindowE2E::sigtermSavesAndEnds_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("minimizeOnExit");
    QTest::newRow("hidden") << false << true;
    QTest::newRow("shown") << true << true;
    QTest::newRow("shown, no minimize on exit") << true << false;
}

void TestWindowE2E::sigtermSavesAndEnds()
{
    QFETCH(bool, shown);
    QFETCH(bool, minimizeOnExit);
    Desk desk;
    const QByteArray ini = "[DovraneCommonSettings]\nFormLeft=1\nFormTop=2\nLoadMinimized="_ba +
                           (shown ? "0" : "1") +
                           "\nMinimizeOnExit=" + (minimizeOnExit ? "1" : "0") + "\n";
    QVERIFY2(desk.start(ini), qPrintable(desk.why()));
    if (shown)
        QVERIFY2(desk.tavolin.waitForMainWindow(), qPrintable(desk.why()));
    else
        QVERIFY2(desk.trayIcon(), qPrintable(desk.why()));

    desk.tavolin.sendTerm();

    const std::optional<int> code = desk.tavolin.waitForExit();
    QVERIFY2(code.has_value(), qPrintable(desk.why()));
    QCOMPARE(*code, 0);
    const QByteArray saved = desk.tavolin.readIni();
    QVERIFY2(!saved.contains("FormLeft=1\n"), saved.constData());
    QVERIFY2(saved.contains("FormLeft="), saved.constData());
}

QTEST_GUILESS_MAIN(TestWindowE2E)
#include "tst_window_e2e.moc"
