// The end of the session (SIGTERM) while a box of the real program is open:
// a box of the load, an editor's box, a folder dialog. Each time the box
// closes, the settings are saved and the program ends at once.
#include "TavolinProcess.h"
#include "XSession.h"

#include <QtTest>

using namespace E2E;
using namespace Qt::Literals::StringLiterals;

namespace {

// "AutoSaveConfig" holds a zero the save writes as "0": the save shows on disk.
QByteArray settings(bool shown, const QByteArray &more = {})
{
    return "[DovraneCommonSettings]\nAutoSaveConfig=00\nSwitchKeybLayout=0\nLoadMinimized="_ba +
           (shown ? "0" : "1") + "\n" + more + "[keep]\nAppName=/bin/keep\n";
}

QString said(TavolinProcess &tavolin)
{
    return QString::fromLocal8Bit(tavolin.standardError());
}

} // namespace

class TestSessionEndE2E : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void endWithABoxOpen_data();
    void endWithABoxOpen();
};

void TestSessionEndE2E::endWithABoxOpen_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("the load's layout box") << u"load"_s;
    QTest::newRow("an editor's box") << u"editor"_s;
    QTest::newRow("the folder dialog") << u"folder"_s;
}

void TestSessionEndE2E::endWithABoxOpen()
{
    QFETCH(QString, box);
    const bool load = box == u"load";
    XSession session(XSession::Desktop, load ? u"us,de"_s : QString());
    QVERIFY2(session.isReady(), qPrintable(session.errorString()));
    TavolinProcess tavolin(session);
    // A stored layout that no installed one matches: the load's box.
    QVERIFY(tavolin.writeIni(settings(!load, load ? "SelKeybLayout=zzz\n" : "")));
    QVERIFY(tavolin.start());

    Window open = 0;
    if (load) {
        open = tavolin.waitForWindow(u"Error"_s);
    } else {
        const Window window = tavolin.waitForMainWindow();
        QVERIFY2(window, qPrintable(said(tavolin)));
        if (box == u"editor") {
            // "Add new" with empty fields: "Not all filled".
            QVERIFY(session.key(window, {u"alt+a"_s}));
        } else {
            // The folder button of the editor, at the foot of the page "Run applications".
            QVERIFY(session.click(window, 1, 2 + 253 + 10, 25 + 229 + 55 + 9));
        }
        open = tavolin.waitForOwnedWindow(window);
    }
    QVERIFY2(open, qPrintable(said(tavolin)));
    QVERIFY(tavolin.isRunning());

    tavolin.sendTerm();
    const std::optional<int> code = tavolin.waitForExit(5000);
    QVERIFY2(code.has_value(), "still running 5 s after the end of the session");
    QCOMPARE(*code, 0);
    const QByteArray saved = tavolin.readIni();
    QVERIFY2(saved.contains("AutoSaveConfig=0\n"), saved.constData());
    QVERIFY2(saved.contains("[keep]\nAppName=/bin/keep\n"), saved.constData());
}

QTEST_GUILESS_MAIN(TestSessionEndE2E)
#include "tst_session_end_e2e.moc"
