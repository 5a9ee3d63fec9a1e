// A desktop entry as an item's file is a shortcut: running the item starts the
// application the entry describes, with the item's parameters as its files,
// detached like every program the launcher starts. The real binary, an entry
// of the test's own in the session's XDG_DATA_HOME, and the rig's recorder as
// the application.
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace E2E;
using namespace Qt::Literals::StringLiterals;

class TestDesktopEntry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void itemStartsTheEntrysApplication()
    {
        XSession session(XSession::WindowManager);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QString records = session.home() + u"/records"_s;
        const QString applications = session.dataHome() + u"/applications"_s;
        QVERIFY(QDir().mkpath(applications));
        const QString entry = applications + u"/org.tavolin.TestRecorder.desktop"_s;
        QFile file(entry);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Test recorder\nExec=\"" +
                   QFile::encodeName(Recorder::path()) + "\" --from-entry %F\n");
        file.close();

        TavolinProcess tavolin(session);
        QVERIFY(tavolin.recordLaunchesIn(records));
        QVERIFY(tavolin.writeIni(TavolinProcess::settings(
            "LoadMinimized=0\n",
            "[rec]\nAppName=" + QFile::encodeName(entry) + "\nAppParams=\"a b.txt\" ~/c 'd;e'\n")));
        QVERIFY(tavolin.start());
        const Window window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());
        QVERIFY(session.typeText(window, u"rec"_s));
        QVERIFY(session.key(window, {u"Return"_s}));

        QList<Record> found;
        session.x().waitUntil(
            [&] {
                found = Recorder::read(records);
                return !found.isEmpty();
            },
            10000);
        QVERIFY2(found.size() == 1, tavolin.standardError().constData());
        const Record &r = found.first();
        const QString home = session.home();
        QCOMPARE(r.program, Recorder::path());
        QCOMPARE(r.arguments, (QStringList{u"--from-entry"_s, home + u"/a b.txt"_s, home + u"/c"_s,
                                           home + u"/d;e"_s}));
        // Detached: a session of its own, our child (reaped by us), none of our
        // descriptors, the standard streams on /dev/null.
        QCOMPARE(r.sessionId, r.pid);
        QCOMPARE(r.parentPid, tavolin.pid());
        QCOMPARE(r.descriptors,
                 (QStringList{u"0=/dev/null"_s, u"1=/dev/null"_s, u"2=/dev/null"_s}));
        const QString proc = u"/proc/%1"_s.arg(r.pid);
        session.x().waitUntil([&] { return !QFileInfo::exists(proc); }, 5000);
        QVERIFY2(!QFileInfo::exists(proc), "the ended application was not reaped");
        QVERIFY(tavolin.isRunning());
        tavolin.sendTerm();
        QCOMPARE(tavolin.waitForExit(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktop_entry.moc"
