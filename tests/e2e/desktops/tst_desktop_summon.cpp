// The real program in GNOME Shell on Wayland (Debian's default desktop) and
// in KWin without a panel: with no tray and no global hotkey service, Esc
// leaves the window in the desktop's window list, and the session-bus call that the user binds in
// Settings -> Keyboard brings it back focused, ready for a code: whether it
// was minimized by the hide rule or by the user, and while another program
// has the focus. With the AppIndicator extension, Esc hides it to the tray
// and the tray brings it back.
#include "DesktopTest.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace E2E;

class TestDesktopSummon : public QObject
{
    Q_OBJECT

    // Types a code and Enter and checks the launch's exact arguments.
    static void launchesTyped(DesktopProgram &program, qsizetype count)
    {
        QVERIFY(program.session.typeText(QStringLiteral("ab")));
        QVERIFY(program.session.key(QStringLiteral("Return")));
        const QList<Record> found = program.waitForRecords(count);
        QCOMPARE(found.size(), count);
        QCOMPARE(found.last().arguments,
                 (QStringList{QStringLiteral("on the desktop"), QStringLiteral("two words"),
                              QStringLiteral("$HOME")}));
    }

    // The bus call brings the window focused, and a typed code launches.
    static void summonAndLaunch(DesktopProgram &program, qsizetype count)
    {
        QVERIFY(callOpen(program.session).ok());
        QVERIFY2(program.waitForFocus(), program.diagnostics().constData());
        launchesTyped(program, count);
    }

private Q_SLOTS:
    void busCallBringsTheWindowBackFocused_data()
    {
        QTest::addColumn<DesktopSession::Desktop>("desktop");
        QTest::newRow("GNOME Shell") << DesktopSession::Desktop::Gnome;
        QTest::newRow("KWin alone") << DesktopSession::Desktop::KWin;
    }

    void busCallBringsTheWindowBackFocused()
    {
        QFETCH(DesktopSession::Desktop, desktop);
        DesktopSession session({desktop, {}});
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        DesktopProgram program(session);
        QVERIFY(program.start("LoadMinimized=0\n", "\"on the desktop\" 'two words' $HOME"));
        QVERIFY2(waitForName(session), program.diagnostics().constData());
        QVERIFY2(program.waitForFocus(), program.diagnostics().constData());
        const qint64 pid = program.tavolin.pid();
        // A native Wayland window.
        QVERIFY(session.windowOf(pid).value(QLatin1String("wayland")).toBool());

        // Esc: no tray and no hotkey, so the window waits minimized in the
        // window list; the bus call brings it back with the focus in the
        // code field.
        QVERIFY(session.key(QStringLiteral("Escape")));
        QVERIFY2(program.waitForAway(), program.diagnostics().constData());
        QVERIFY(!session.windowOf(pid).isEmpty());
        summonAndLaunch(program, 1);
        if (QTest::currentTestFailed())
            return;

        // "Application run" put it away as Esc does; another program takes
        // the focus and is typed into; the call brings the window over it.
        QVERIFY(program.waitForAway());
        QProcess *other =
            session.startBackground(QStringLiteral(TAVOLIN_OTHERWINDOW), {QStringLiteral("Other")});
        QVERIFY(session.waitUntil([&] { return session.isFocused(other->processId()); }));
        QVERIFY(session.typeText(QStringLiteral("xy")));
        QVERIFY(
            session.waitUntil([&] { return other->readAllStandardOutput().contains("text xy"); }));
        QVERIFY(callOpen(session).ok());
        QVERIFY2(program.waitForFocus(), program.diagnostics().constData());
        QVERIFY(!session.isFocused(other->processId()));
        launchesTyped(program, 2);
        if (QTest::currentTestFailed())
            return;

        // Shown again over the other program, and minimized by the user.
        QVERIFY(program.waitForAway());
        QVERIFY(callOpen(session).ok());
        QVERIFY(program.waitForFocus());
        QVERIFY(session.minimize(pid, QStringLiteral("Tavolin")));
        QVERIFY(program.waitForAway());
        summonAndLaunch(program, 3);
        if (QTest::currentTestFailed())
            return;

        // Put away again, it comes back from the desktop's own window list
        // too, and Esc then puts it away as before.
        QVERIFY(program.waitForAway());
        QVERIFY(session.activateFromWindowList(pid, QStringLiteral("Tavolin")));
        QVERIFY2(program.waitForFocus(), program.diagnostics().constData());
        QVERIFY(session.key(QStringLiteral("Escape")));
        QVERIFY2(program.waitForAway(), program.diagnostics().constData());
        summonAndLaunch(program, 4);
        if (QTest::currentTestFailed())
            return;

        program.tavolin.sendTerm();
        QCOMPARE(program.tavolin.waitForExit(), 0);
    }

    void trayOfTheAppIndicatorExtensionBringsTheWindowBack()
    {
        DesktopSession session({DesktopSession::Desktop::GnomeWithTray, {}});
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        DesktopProgram program(session);
        QVERIFY(program.start("LoadMinimized=0\nShowIconInSysTray=1\n",
                              "\"on the desktop\" 'two words' $HOME"));
        QVERIFY2(program.waitForFocus(), program.diagnostics().constData());
        const qint64 pid = program.tavolin.pid();
        // Esc hides it to the tray: out of the window list, its icon shown.
        QVERIFY(session.key(QStringLiteral("Escape")));
        QVERIFY2(session.waitUntil([&] { return session.windowOf(pid).isEmpty(); }),
                 program.diagnostics().constData());
        QString item;
        QVERIFY2(session.waitUntil([&] {
            item = trayItemOf(session, pid);
            return !item.isEmpty();
        }),
                 program.diagnostics().constData());
        // A click on the icon, as the extension sends it.
        const RunResult click = clickTrayItem(session, item);
        QVERIFY2(click.ok(), click.err.constData());
        QVERIFY2(program.waitForFocus(), program.diagnostics().constData());
        launchesTyped(program, 1);
        if (QTest::currentTestFailed())
            return;
        program.tavolin.sendTerm();
        QCOMPARE(program.tavolin.waitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDesktopSummon)
#include "tst_desktop_summon.moc"
