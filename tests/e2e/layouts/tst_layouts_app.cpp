// Typing codes in the chosen layout in the real program, with the keyboard
// groups us, ru, de and Alt+Shift as the layout-switch keys. Keys go through
// XTest so that a group change sticks (xdotool's keys put the group back).
#include "Recorder.h"
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDir>
#include <QtTest>

using namespace E2E;

namespace {

constexpr int Us = 0, Ru = 1, De = 2;

} // namespace

class TestLayoutsApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void codesAreTypedInTheChosenLayout()
    {
        XSession session(XSession::WindowManager, QStringLiteral("us,ru,de"));
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        XDisplay &x = session.x();
        QVERIFY(session
                    .run(QStringLiteral("setxkbmap"),
                         {QStringLiteral("-layout"), QStringLiteral("us,ru,de"),
                          QStringLiteral("-option"), QStringLiteral("grp:alt_shift_toggle")})
                    .ok());
        const QString records = session.home() + QStringLiteral("/records");
        QVERIFY(QDir().mkpath(records));
        TavolinProcess tavolin(session);
        QProcessEnvironment env = tavolin.environment();
        env.insert(QString::fromLatin1(Recorder::DirVariable), records);
        tavolin.setEnvironment(env);
        // The same keys give "йй" in the Russian group and "qq" in the others.
        const QByteArray recorder = Recorder::path().toUtf8();
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "LoadMinimized=0\n"
                                 "SwitchKeybLayout=1\n"
                                 "SelKeybLayout=RUS\n"
                                 "WaitForTime=0\n"
                                 "CloseOnAppRun=0\n"
                                 "[йй]\nAppName=" +
                                 recorder + "\nAppParams=\"typed-in-ru\"\n" +
                                 "[qq]\nAppName=" + recorder + "\nAppParams=\"typed-in-latin\"\n"));

        // The user writes in German before the window comes.
        QVERIFY(x.lockGroup(De));
        QVERIFY(tavolin.start());
        const Window window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());
        QVERIFY(x.waitUntil([&] { return x.isSameOrAncestor(window, x.inputFocus()); }, 5000));
        // The focus entering the code field switched to Russian.
        QVERIFY(x.waitUntil([&] { return x.currentGroup() == Ru; }, 5000));

        // The layout-switch keys change nothing while the code field has the focus.
        QVERIFY(x.tapKey(QStringLiteral("Shift_L"), {QStringLiteral("Alt_L")}));
        // The server switched at once; the program puts the group back as soon as
        // it hears of it (a person types no faster than that, XTest does).
        QVERIFY(x.waitUntil([&] { return x.currentGroup() == Ru; }, 5000));
        QVERIFY(x.tapKey(QStringLiteral("q")));
        QVERIFY(x.tapKey(QStringLiteral("q")));
        QVERIFY(x.tapKey(QStringLiteral("Return")));
        QList<Record> found;
        QVERIFY2(x.waitUntil(
                     [&] {
                         found = Recorder::read(records);
                         return !found.isEmpty();
                     },
                     10000),
                 tavolin.standardError().constData());
        QCOMPARE(found.first().arguments, QStringList{QStringLiteral("typed-in-ru")});
        QCOMPARE(x.currentGroup(), Ru);

        // In another field they work: the switch keys move on from Russian.
        QVERIFY(x.tapKey(QStringLiteral("Tab"))); // to the parameters field
        QVERIFY(x.tapKey(QStringLiteral("Shift_L"), {QStringLiteral("Alt_L")}));
        QVERIFY2(x.waitUntil([&] { return x.currentGroup() == De; }, 5000),
                 qPrintable(QStringLiteral("group %1").arg(x.currentGroup())));
    }
};

QTEST_GUILESS_MAIN(TestLayoutsApp)
#include "tst_layouts_app.moc"
