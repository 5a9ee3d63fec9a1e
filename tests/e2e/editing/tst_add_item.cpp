#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace E2E;

namespace {

// The window stays shown at start, no layout is switched while typing and no
// countdown runs.
constexpr char kShownIni[] = "[DovraneCommonSettings]\n"
                             "LoadMinimized=0\n"
                             "SwitchKeybLayout=0\n"
                             "WaitForTime=0\n";

} // namespace

// An item added with the keyboard alone survives an exit and a restart and
// runs by its code.
class TestAddItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addedItemRunsAfterARestart()
    {
        XSession session(XSession::WindowManager);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QString records = session.home() + u"/records"_qs;
        // The item's file is a program that records how it was started.
        const QString file = Recorder::path();

        auto startTavolin = [&](TavolinProcess &tavolin) {
            return tavolin.recordLaunchesIn(records) && tavolin.start();
        };
        auto why = [](TavolinProcess &tavolin) -> QString {
            return QStringLiteral(" tavolin said: ") +
                   QString::fromLocal8Bit(tavolin.standardError());
        };

        {
            TavolinProcess tavolin(session);
            QVERIFY(tavolin.writeIni(kShownIni));
            QVERIFY(startTavolin(tavolin));
            const Window window = tavolin.waitForMainWindow();
            QVERIFY2(window, qPrintable(why(tavolin)));

            // The focus starts in the code field; Tab goes past the parameters,
            // "Run" and the list into the editor.
            const QString tab = u"Tab"_qs;
            QVERIFY(session.key(window, {tab, tab, tab, tab}));
            QVERIFY(session.typeText(window, u"rec"_qs)); // launch code
            QVERIFY(session.key(window, {tab}));
            QVERIFY(session.typeText(window, u"Recorder"_qs)); // caption
            QVERIFY(session.key(window, {tab}));
            QVERIFY(session.typeText(window, file));              // file to start
            QVERIFY(session.key(window, {tab, tab}));             // past the folder button
            QVERIFY(session.typeText(window, u"\"one two\""_qs)); // parameters
            QVERIFY(session.key(window, {u"alt+a"_qs}));          // "&Add new"
            QVERIFY(session.key(window, {u"alt+x"_qs}));          // "E&xit" saves and ends
            const std::optional<int> code = tavolin.waitForExit();
            QVERIFY2(code.has_value(), qPrintable(why(tavolin)));
            QCOMPARE(*code, 0);

            const QByteArray ini = tavolin.readIni();
            QVERIFY2(ini.contains("[rec]"), ini.constData());
            QVERIFY2(ini.contains("AppCaption=Recorder"), ini.constData());
            const QByteArray fileLine = QByteArray("AppName=") + file.toLocal8Bit() + '\n';
            QVERIFY2(ini.contains(fileLine), ini.constData());
            // Add took the outer quotes off the parameters; the save quotes the value.
            QVERIFY2(ini.contains("AppParams=\"one two\""), ini.constData());
        }

        TavolinProcess again(session);
        QVERIFY(startTavolin(again));
        const Window window = again.waitForMainWindow();
        QVERIFY2(window, qPrintable(why(again)));
        QVERIFY(session.typeText(window, u"rec"_qs));
        QVERIFY(session.key(window, {u"Return"_qs}));

        QList<Record> found;
        session.x().waitUntil(
            [&] {
                found = Recorder::read(records);
                return !found.isEmpty();
            },
            10000);
        QVERIFY2(found.size() == 1, qPrintable(why(again)));
        QCOMPARE(QFileInfo(found.first().program).fileName(), QFileInfo(file).fileName());
        QCOMPARE(found.first().arguments, (QStringList{u"one"_qs, u"two"_qs}));
        again.sendTerm();
        again.waitForExit();
    }
};

QTEST_GUILESS_MAIN(TestAddItem)
#include "tst_add_item.moc"
