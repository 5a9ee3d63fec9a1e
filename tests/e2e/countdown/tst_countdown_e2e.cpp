#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace E2E;

// A user who types a code and stops typing gets the item launched without
// pressing anything, and the window then hides to the tray.
class TestCountdownE2E : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stoppingTypingLaunchesTheCode()
    {
        XSession session(XSession::WindowManager);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QString records = session.home() + u"/records"_qs;

        TavolinProcess tavolin(session);
        const QByteArray ini = "[DovraneCommonSettings]\n"
                               "LoadMinimized=0\n"
                               "SwitchKeybLayout=0\n"
                               "WaitForTime=1\n"
                               "SecondsToWait=0.5\n"
                               "[rec]\n"
                               "AppName=" +
                               Recorder::path().toLocal8Bit() +
                               "\n"
                               "AppParams=\"by itself\"\n";
        QVERIFY(tavolin.writeIni(ini));
        QVERIFY(tavolin.recordLaunchesIn(records));
        QVERIFY(tavolin.start());
        const Window window = tavolin.waitForMainWindow();
        QVERIFY2(window, tavolin.standardError().constData());

        // No Enter: the countdown gives the Run command.
        QVERIFY(session.typeText(window, u"rec"_qs));

        QList<Record> found;
        session.x().waitUntil(
            [&] {
                found = Recorder::read(records);
                return !found.isEmpty();
            },
            10000);
        QVERIFY2(found.size() == 1, tavolin.standardError().constData());
        QCOMPARE(found.first().arguments, (QStringList{u"by"_qs, u"itself"_qs}));
        // "Application run" and "Minimize on exit" are on by default: the window
        // goes to the tray after the launch.
        QVERIFY(session.x().waitForNotViewable(window));

        tavolin.sendTerm();
        QCOMPARE(tavolin.waitForExit(), std::optional<int>(0));
    }
};

QTEST_GUILESS_MAIN(TestCountdownE2E)
#include "tst_countdown_e2e.moc"
