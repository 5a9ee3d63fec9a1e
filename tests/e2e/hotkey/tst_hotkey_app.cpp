// The open hotkey in the real program on a private desktop: a hidden start
// comes up on the combination with the focus in the code field, and a
// combination another client holds is reported at "Apply".
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace E2E;

namespace {

// True when this connection got the passive grab (nobody else holds it).
bool grabKey(XDisplay &x, const char *keysym, quint16 modifiers)
{
    xcb_generic_error_t *e = xcb_request_check(
        x.connection(), xcb_grab_key_checked(x.connection(), 1, x.root(), modifiers,
                                             x.keycodeFor(QString::fromLatin1(keysym)),
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(e);
    return e == nullptr;
}

// True when another client holds the grab. A probe that gets it lets it go at
// once, so that it never takes the combination from the program under test.
bool heldByAnotherClient(XDisplay &x, const char *keysym, quint16 modifiers)
{
    if (!grabKey(x, keysym, modifiers))
        return true;
    xcb_ungrab_key(x.connection(), x.keycodeFor(QString::fromLatin1(keysym)), x.root(), modifiers);
    std::free(
        xcb_get_input_focus_reply(x.connection(), xcb_get_input_focus(x.connection()), nullptr));
    return false;
}

QList<Window> windowsTitledTavolin(XDisplay &x, qint64 pid)
{
    QList<Window> shown;
    for (Window w : x.findWindows({QStringLiteral("Tavolin"), QString(), pid, false})) {
        if (x.mapState(w) == MapState::Viewable)
            shown.append(w);
    }
    return shown;
}

} // namespace

class TestHotkeyApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hotkeyBringsUpTheHiddenWindowReadyForACode()
    {
        XSession session(XSession::Desktop, QStringLiteral("us,ru,de"));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        const QString records = session.home() + QStringLiteral("/records");
        QVERIFY(QDir().mkpath(records));
        TavolinProcess tavolin(session);
        QProcessEnvironment env = tavolin.environment();
        env.insert(QString::fromLatin1(Recorder::DirVariable), records);
        tavolin.setEnvironment(env);
        // The default start is hidden; the code field types in the layout it finds.
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "AllowHotKey=1\n"
                                 "HotKey=Ctrl+Alt+Q\n"
                                 "SwitchKeybLayout=0\n"
                                 "WaitForTime=0\n"
                                 "[ab]\n"
                                 "AppName=" +
                                 Recorder::path().toUtf8() +
                                 "\n"
                                 "AppParams=\"opened-by-hotkey\"\n"));
        QVERIFY(tavolin.start());
        QVERIFY2(x.waitForTrayIcon(QStringLiteral("tavolin"), tavolin.pid()) != 0,
                 tavolin.standardError().constData());
        QVERIFY(windowsTitledTavolin(x, tavolin.pid()).isEmpty());

        const Window other = x.createOtherWindow();
        QVERIFY(other != 0);
        QVERIFY(session.focusWindow(other));
        QVERIFY(x.isSameOrAncestor(other, x.inputFocus()));

        QVERIFY(session.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+q")}).ok());
        const Window window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());
        QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));

        // Typed without giving any window the focus: the code field has it.
        QVERIFY(session.xdotool({QStringLiteral("type"), QStringLiteral("ab")}).ok());
        QVERIFY(session.xdotool({QStringLiteral("key"), QStringLiteral("Return")}).ok());
        QList<Record> found;
        QVERIFY(x.waitUntil(
            [&] {
                found = Recorder::read(records);
                return !found.isEmpty();
            },
            10000));
        QCOMPARE(found.first().arguments, QStringList{QStringLiteral("opened-by-hotkey")});
    }

    void applyReportsACombinationHeldByAnotherClient_data()
    {
        QTest::addColumn<bool>("heldElsewhere");
        QTest::newRow("held by another client") << true;
        QTest::newRow("free") << false;
    }
    void applyReportsACombinationHeldByAnotherClient()
    {
        QFETCH(bool, heldElsewhere);
        XSession session(XSession::WindowManager);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        TavolinProcess tavolin(session);
        // The field shows the stored combination; nothing is registered at the start.
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "LoadMinimized=0\n"
                                 "AllowHotKey=0\n"
                                 "HotKey=Ctrl+Alt+W\n"
                                 "SwitchKeybLayout=0\n"
                                 "WaitForTime=0\n"));
        QVERIFY(tavolin.start());
        const Window window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());
        const quint16 ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        if (heldElsewhere)
            QVERIFY(grabKey(x, "w", ctrlAlt));

        // To "Apply" by keyboard: the Options page, then along the tab order
        // from its first control to the apply button beside the hotkey field.
        QVERIFY(session.key(window, {QStringLiteral("ctrl+Tab")}));
        QStringList tabs;
        for (int i = 0; i < 17; ++i)
            tabs.append(QStringLiteral("Tab"));
        QVERIFY(session.key(window, tabs));
        QVERIFY(session.key(window, {QStringLiteral("space")}));

        if (heldElsewhere) {
            QVERIFY2(x.waitUntil([&] { return windowsTitledTavolin(x, tavolin.pid()).size() == 2; },
                                 10000),
                     tavolin.standardError().constData());
            for (Window w : windowsTitledTavolin(x, tavolin.pid())) {
                if (w != window)
                    QCOMPARE(x.info(w).transientFor, window);
            }
        } else {
            // The combination is the program's now: nobody else can grab it.
            QVERIFY(x.waitUntil([&] { return heldByAnotherClient(x, "w", ctrlAlt); }, 10000));
            QCOMPARE(windowsTitledTavolin(x, tavolin.pid()), QList<Window>{window});
        }
    }
};

QTEST_GUILESS_MAIN(TestHotkeyApp)
#include "tst_hotkey_app.moc"
