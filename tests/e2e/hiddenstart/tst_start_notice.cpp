// A start that hides says where the program went: through the desktop's
// notification service (a stand-in that records what it is sent, on the
// session's private bus) and on standard output, at the first start and
// whenever the way back changed since the last start; never otherwise.
#include "TavolinProcess.h"
#include "XSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace E2E;
using namespace Qt::Literals::StringLiterals;

namespace {

QList<QJsonObject> notifications(const QString &path)
{
    QFile file(path);
    QList<QJsonObject> found;
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            found.append(QJsonDocument::fromJson(line).object());
    }
    return found;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr char Plain[] = "[DovraneCommonSettings]\nSwitchKeybLayout=0\n";
constexpr char WithHotkey[] =
    "[DovraneCommonSettings]\nSwitchKeybLayout=0\nAllowHotKey=1\nHotKey=Ctrl+Alt+Q\n";

} // namespace

class TestStartNotice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tellsWhereItWent_data()
    {
        QTest::addColumn<int>("features");        // the session's
        QTest::addColumn<QByteArray>("ini");      // empty: no settings file (a first start)
        QTest::addColumn<QByteArray>("record");   // the last start's way; empty: none
        QTest::addColumn<bool>("service");        // a notification service runs
        QTest::addColumn<QString>("told");        // a part of what is said; empty: nothing
        QTest::addColumn<QByteArray>("recorded"); // the way recorded afterwards

        const int desktop = XSession::Desktop;
        const int noTray = XSession::WindowManager;
        QTest::newRow("first start")
            << desktop << QByteArray() << QByteArray() << true
            << u"click its icon in the system tray to open it"_s << "tray\n"_ba;
        QTest::newRow("first start, no notification service")
            << desktop << QByteArray() << QByteArray() << false
            << u"click its icon in the system tray to open it"_s << "tray\n"_ba;
        QTest::newRow("first start again (settings gone)")
            << desktop << QByteArray() << "tray\n"_ba << true << u"system tray"_s << "tray\n"_ba;
        QTest::newRow("the same way as last time")
            << desktop << QByteArray(Plain) << "tray\n"_ba << true << QString() << "tray\n"_ba;
        QTest::newRow("no record yet, settings there")
            << desktop << QByteArray(Plain) << QByteArray() << true << QString() << "tray\n"_ba;
        QTest::newRow("a hotkey now too")
            << desktop << QByteArray(WithHotkey) << "tray\n"_ba << true
            << u"click its icon in the system tray, or press Ctrl+Alt+Q, to open it"_s
            << "tray, hotkey Ctrl+Alt+Q\n"_ba;
        QTest::newRow("the tray is gone") << noTray << QByteArray(Plain) << "tray\n"_ba << true
                                          << u"open it from the taskbar"_s << "taskbar\n"_ba;
    }

    void tellsWhereItWent()
    {
        QFETCH(int, features);
        QFETCH(QByteArray, ini);
        QFETCH(QByteArray, record);
        QFETCH(bool, service);
        QFETCH(QString, told);
        QFETCH(QByteArray, recorded);

        XSession session(features);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QString sent = session.home() + u"/notifications.jsonl"_s;
        if (service) {
            const QDBusConnection bus =
                QDBusConnection::connectToBus(session.busAddress(), session.busAddress());
            QVERIFY(bus.isConnected());
            session.startBackground(QStringLiteral(TAVOLIN_FAKENOTIFICATIONS), {sent});
            QTRY_VERIFY_WITH_TIMEOUT(
                bus.interface()->isServiceRegistered(u"org.freedesktop.Notifications"_s), 10000);
        }
        const QString wayBack = session.home() + u"/.local/state/Tavolin/way-back"_s;
        if (!record.isEmpty()) {
            QVERIFY(QDir().mkpath(session.home() + u"/.local/state/Tavolin"_s));
            QFile file(wayBack);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(record);
        }
        TavolinProcess tavolin(session);
        if (!ini.isEmpty())
            QVERIFY(tavolin.writeIni(ini));
        QVERIFY(tavolin.start());

        // The start has hidden the window once its way back is recorded (a
        // change) or its icon is in the tray.
        if (record != recorded) {
            QVERIFY2(session.x().waitUntil([&] { return readAll(wayBack) == recorded; }, 15000),
                     QByteArray(readAll(wayBack) + tavolin.standardError()).constData());
        } else {
            QVERIFY2(session.x().waitForTrayIcon(u"tavolin"_s, tavolin.pid()) != 0,
                     tavolin.standardError().constData());
        }
        QList<QJsonObject> found;
        QByteArray out;
        if (!told.isEmpty()) {
            session.x().waitUntil(
                [&] {
                    out = tavolin.standardOutput();
                    found = notifications(sent);
                    return out.contains('\n') && (!service || !found.isEmpty());
                },
                5000);
        }
        session.x().waitUntil([] { return false; }, 1000); // what else would come, has come
        out = tavolin.standardOutput();
        found = notifications(sent);
        QCOMPARE(readAll(wayBack), recorded);
        QVERIFY(tavolin.isRunning());

        if (told.isEmpty()) {
            QCOMPARE(found.size(), 0);
            QCOMPARE(out, QByteArray());
            return;
        }
        // Standard output: the one line.
        QVERIFY2(out.endsWith('\n') && out.count('\n') == 1, out.constData());
        const QString line = QString::fromUtf8(out.chopped(1));
        QVERIFY2(line.contains(told), qPrintable(line));
        if (!service)
            return; // nothing else to see: no service, no notification, no wait
        QCOMPARE(found.size(), 1);
        const QJsonObject &n = found.first();
        QCOMPARE(n.value("app_name"_L1).toString(), u"Tavolin"_s);
        QCOMPARE(n.value("summary"_L1).toString(), u"Tavolin"_s);
        QCOMPARE(n.value("body"_L1).toString(), line);
        QCOMPARE(n.value("app_icon"_L1).toString(), u"tavolin"_s);
        QCOMPARE(n.value("hints"_L1).toObject().value("desktop-entry"_L1).toString(), u"tavolin"_s);
        QCOMPARE(n.value("replaces_id"_L1).toInteger(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStartNotice)
#include "tst_start_notice.moc"
