#include "TavolinProcess.h"
#include "XSession.h"

#include <QFileInfo>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>

using namespace E2E;

// The rig itself: a private desktop comes up, the real binary shows its window in it,
// and everything the rig started is gone afterwards.
class TestRigSmoke : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowShowsInPrivateDesktop()
    {
        QList<qint64> started;
        QString runtimeDir;
        {
            XSession session(XSession::Desktop);
            QVERIFY2(session.isReady(), qPrintable(session.errorString()));
            started = session.processIds();
            QCOMPARE(started.size(), 4); // Xvfb, dbus-daemon, openbox, trayer
            runtimeDir = session.runtimeDir();
            struct stat st
            {};
            QCOMPARE(::stat(QFile::encodeName(runtimeDir).constData(), &st), 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
            QVERIFY(session.x().windowManagerCheck() != 0);
            QVERIFY(session.x().trayManager() != 0);
            const QProcessEnvironment env = session.env();
            QVERIFY(!env.contains(QStringLiteral("QT_QPA_PLATFORM")));
            QCOMPARE(env.value(QStringLiteral("DISPLAY")), session.display());

            TavolinProcess tavolin(session);
            QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\nLoadMinimized=0\n"));
            QVERIFY(tavolin.start());
            const Window window = tavolin.waitForMainWindow();
            QVERIFY2(window != 0, tavolin.standardError().constData());

            const WindowInfo info = session.x().info(window);
            QCOMPARE(info.mapState, MapState::Viewable);
            QCOMPARE(info.name, QStringLiteral("Tavolin"));
            QCOMPARE(info.pid, tavolin.pid());
            QCOMPARE(info.geometry.size(), QSize(378, 409));
            QVERIFY(tavolin.isRunning());
            QCOMPARE(session.x().grab(window).size(), QSize(378, 409));
        }
        // The session stopped what it started, by pid, and removed its folders.
        for (qint64 pid : started) {
            errno = 0;
            QVERIFY2(::kill(pid_t(pid), 0) == -1 && errno == ESRCH,
                     qPrintable(QStringLiteral("pid %1 still runs").arg(pid)));
        }
        QVERIFY(!QFileInfo::exists(runtimeDir));
    }

    // Layout groups set up by the session can be locked, and keys sent through XTest
    // leave the locked group as it is.
    void layoutGroupsStayLocked()
    {
        XSession session(XSession::None, QStringLiteral("us,ru,de"));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        QCOMPARE(x.currentGroup(), 0);
        QVERIFY(x.lockGroup(2));
        QVERIFY(x.waitUntil([&] { return x.currentGroup() == 2; }, 2000));
        QVERIFY(x.keycodeFor(QStringLiteral("Return")) != 0);
        QVERIFY(x.tapKey(QStringLiteral("a"), {QStringLiteral("Shift_L")}));
        QCOMPARE(x.currentGroup(), 2);
        QCOMPARE(x.keycodeFor(QStringLiteral("NoSuchKeysym")), KeyCode(0));
        bool shifted = true;
        QVERIFY(x.keycodeFor(QStringLiteral("a"), &shifted) != 0);
        QVERIFY(!shifted);
        QCOMPARE(x.keycodeFor(QStringLiteral("dollar"), &shifted),
                 x.keycodeFor(QStringLiteral("4")));
        QVERIFY(shifted);

        // Bells are seen through XKB.
        const int bells = x.bellCount();
        x.ringBell();
        QVERIFY(x.waitForBell(bells));
    }
};

QTEST_GUILESS_MAIN(TestRigSmoke)
#include "tst_rig_smoke.moc"
