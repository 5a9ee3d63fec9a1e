/*
 * Checks the notice that tells how to open a program running in the background: its wording, the
 * decision to show it, and the record of the last way back that the decision weighs. Qt Test runs
 * says and when once for each row that their _data slots add. Keys of one form, such as "tray,
 * hotkey Ctrl+Q", run through the wording rows, the decision rows and the file round trip.
 */
#include "WayBack.h"
#include "WayBackRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestWayBack : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void says_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("hotkey");
        QTest::addColumn<bool>("taskbar");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("tray")
            << true << QString() << false << u"tray"_s
            << u"Tavolin is running: click its icon in the system tray to open it."_s;
        QTest::newRow("hotkey") << false << u"Ctrl+Alt+Q"_s << false << u"hotkey Ctrl+Alt+Q"_s
                                << u"Tavolin is running: press Ctrl+Alt+Q to open it."_s;
        QTest::newRow("both") << true << u"Win+Space"_s << false << u"tray, hotkey Win+Space"_s
                              << u"Tavolin is running: click its icon in the system tray, or "
                                 u"press Win+Space, to open it."_s;
        QTest::newRow("taskbar") << false << QString() << true << u"taskbar"_s
                                 << u"Tavolin is running, minimized: open it from the taskbar (or "
                                    u"the window overview)."_s;
        QTest::newRow("none") << false << QString() << false << QString()
                              << u"Tavolin is running in the background: \"tavolin --help\" says "
                                 u"how to open it."_s;
    }
    void says()
    {
        QFETCH(bool, tray);
        QFETCH(QString, hotkey);
        QFETCH(bool, taskbar);
        QFETCH(QString, key);
        QFETCH(QString, text);
        // Two of the three values are bools, so their order matters: with tray and taskbar swapped
        // this would still compile and pick the wrong text.
        const WayBack way{tray, hotkey, taskbar};
        QCOMPARE(way.key(), key);
        QCOMPARE(way.text(), text);
    }

    void when_data()
    {
        QTest::addColumn<bool>("firstStart");
        // An optional keeps "no record" apart from a record that holds an empty key.
        QTest::addColumn<std::optional<QString>>("previous");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("tell");
        using Previous = std::optional<QString>;
        QTest::newRow("first start") << true << Previous() << u"tray"_s << true;
        // A first start outweighs the record: tray equals tray here and the user is still told.
        QTest::newRow("first start, a record left")
            << true << Previous(u"tray"_s) << u"tray"_s << true;
        QTest::newRow("same way") << false << Previous(u"tray"_s) << u"tray"_s << false;
        QTest::newRow("changed way") << false << Previous(u"tray"_s) << u"taskbar"_s << true;
        // Whole keys are compared, so an added hotkey counts as a change although the tray is
        // still there.
        QTest::newRow("a hotkey added")
            << false << Previous(u"tray"_s) << u"tray, hotkey Ctrl+Q"_s << true;
        QTest::newRow("no record, settings there") << false << Previous() << u"tray"_s << false;
    }
    void when()
    {
        QFETCH(bool, firstStart);
        QFETCH(std::optional<QString>, previous);
        QFETCH(QString, current);
        QFETCH(bool, tell);
        QCOMPARE(shouldTellWayBack(firstStart, previous, current), tell);
    }

    void recordRoundTrip()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Set before the path is asked for, so the record lands in the temporary folder and not in
        // the user's own state folder.
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
        const QString path = GetWayBackRecordPath();
        QCOMPARE(path, dir.path() + u"/Tavolin/way-back"_s);
        QCOMPARE(readWayBackRecord(path), std::optional<QString>());
        // The temporary folder starts empty, so this write also has to create the Tavolin folder.
        QVERIFY(writeWayBackRecord(path, u"tray, hotkey Ctrl+Alt+Q"_s));
        QCOMPARE(readWayBackRecord(path), std::optional<QString>(u"tray, hotkey Ctrl+Alt+Q"_s));
        // An empty key is still a record: it reads back as a present, empty string, unlike the
        // nullopt before the first write.
        QVERIFY(writeWayBackRecord(path, QString()));
        QCOMPARE(readWayBackRecord(path), std::optional<QString>(QString()));
        // A relative XDG_STATE_HOME is ignored.
        qputenv("XDG_STATE_HOME", "relative/state");
        QVERIFY(GetWayBackRecordPath().endsWith(u"/.local/state/Tavolin/way-back"_s));
        QVERIFY(GetWayBackRecordPath().startsWith(u'/'));
    }
};

QTEST_GUILESS_MAIN(TestWayBack)
#include "tst_wayback.moc"
