// The real program on a headless sway: it runs as a native Wayland client,
// the hotkey of the Options page comes through sway's own bindings, the bus
// call opens it, and its bindings are gone once changed or once it ends.
#include "Recorder.h"
#include "TavolinProcess.h"
#include "WaylandSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

using namespace E2E;

namespace {

const QStringList openCall{
    QStringLiteral("call"),          QStringLiteral("--session"),
    QStringLiteral("--dest"),        QStringLiteral("org.tavolin.Tavolin"),
    QStringLiteral("--object-path"), QStringLiteral("/org/tavolin/Tavolin"),
    QStringLiteral("--method"),      QStringLiteral("org.tavolin.Tavolin.Open")};

// The program has loaded its settings (and bound its hotkey) once its bus
// name is there.
bool waitForName(WaylandSession &session)
{
    return session.waitUntil(
        [&] {
            const RunResult r = session.run(
                QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                 QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                 QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                 QStringLiteral("org.tavolin.Tavolin")});
            return r.ok() && r.out.contains("true");
        },
        15000);
}

bool isFocusedView(const QJsonObject &view)
{
    return !view.isEmpty() && view.value(QLatin1String("focused")).toBool() &&
           view.value(QLatin1String("visible")).toBool();
}

QRect rectOf(const QJsonObject &view)
{
    const QJsonObject r = view.value(QLatin1String("rect")).toObject();
    return QRect(r.value(QLatin1String("x")).toInt(), r.value(QLatin1String("y")).toInt(),
                 r.value(QLatin1String("width")).toInt(), r.value(QLatin1String("height")).toInt());
}

// How many colours a sample of the image's pixels has (none when the image
// is null).
int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

// True when sway has a binding of that combination to remove (and removes it).
bool swayHadBinding(WaylandSession &session, const QString &combination)
{
    return session.command(QStringLiteral("unbindsym ") + combination);
}

} // namespace

class TestWaylandApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The tray leaves while the window is hidden in it (the bar and its
    // StatusNotifier watcher go), with no hotkey to bring the window back:
    // the window comes back on the screen at once (sway keeps no minimized
    // windows); once a tray has returned, Esc hides it there again.
    void theTrayLeavingBringsTheHiddenWindowBack()
    {
        WaylandSession session;
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QDBusConnection bus =
            QDBusConnection::connectToBus(session.busAddress(), QStringLiteral("sway-tray"));
        QVERIFY(bus.isConnected());
        const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
        const auto watcherUp = [&] {
            return bus.interface()->isServiceRegistered(watcherName).value();
        };
        QProcess *tray =
            session.startBackground(QStringLiteral(TAVOLIN_FAKESNIWATCHER), {}, session.env());
        QVERIFY(tray);
        QTRY_VERIFY_WITH_TIMEOUT(watcherUp(), 10000);

        TavolinProcess tavolin(session);
        // The default start is hidden; no hotkey.
        QVERIFY(tavolin.writeIni(TavolinProcess::settings("AllowHotKey=0\n")));
        QVERIFY(tavolin.start());
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusReply<QVariant>(
                QDBusInterface(watcherName, QStringLiteral("/StatusNotifierWatcher"),
                               QStringLiteral("org.freedesktop.DBus.Properties"), bus)
                    .call(QStringLiteral("Get"), watcherName,
                          QStringLiteral("RegisteredStatusNotifierItems")))
                    .value()
                    .toStringList()
                    .size() == 1,
            10000);
        QVERIFY(session.viewOf(tavolin.pid()).isEmpty());

        tray->kill();
        tray->waitForFinished(5000);
        QVERIFY2(session.waitUntil([&] { return !session.viewOf(tavolin.pid()).isEmpty(); }),
                 tavolin.standardError().constData());

        // Shown, it stays when a tray returns; the next hide goes there.
        tray = session.startBackground(QStringLiteral(TAVOLIN_FAKESNIWATCHER), {}, session.env());
        QVERIFY(tray);
        QTRY_VERIFY_WITH_TIMEOUT(watcherUp(), 10000);
        QVERIFY(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }));
        QVERIFY(session.key(QStringLiteral("Escape")));
        QVERIFY2(session.waitUntil([&] { return session.viewOf(tavolin.pid()).isEmpty(); }),
                 tavolin.standardError().constData());
        QVERIFY(tavolin.isRunning());
    }

    void hotkeyAndBusOpenTheNativeWindowReadyForACode()
    {
        WaylandSession session;
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QString records = session.home() + QStringLiteral("/records");
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.recordLaunchesIn(records));
        // The default start is hidden.
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "FormLeft=17\nFormTop=23\n"
                                 "AllowHotKey=1\n"
                                 "HotKey=Ctrl+Alt+Q\n"
                                 "SwitchKeybLayout=0\n"
                                 "WaitForTime=0\n"
                                 "ExitOnESC=1\n"
                                 "[ab]\n"
                                 "AppName=" +
                                 Recorder::path().toUtf8() +
                                 "\n"
                                 "AppParams=\"opened on sway\" 'two words' $HOME\n"));
        QVERIFY(tavolin.start());
        QVERIFY2(waitForName(session), tavolin.standardError().constData());
        QVERIFY(session.viewOf(tavolin.pid()).isEmpty());

        // The hotkey: through sway's binding, not through any X server; from a
        // keyboard with a keymap of its own (wtype's) here, from the session's
        // keyboard below.
        QVERIFY(
            session.wtypeKey(QStringLiteral("q"), {QStringLiteral("ctrl"), QStringLiteral("alt")}));
        QJsonObject view;
        QVERIFY2(session.waitUntil([&] {
            view = session.viewOf(tavolin.pid());
            return isFocusedView(view);
        }),
                 tavolin.standardError().constData());
        // A native Wayland window, floated by sway as a window of fixed size.
        QCOMPARE(view.value(QLatin1String("shell")).toString(), QStringLiteral("xdg_shell"));
        QCOMPARE(view.value(QLatin1String("app_id")).toString(), QStringLiteral("tavolin"));
        QCOMPARE(view.value(QLatin1String("type")).toString(), QStringLiteral("floating_con"));
        // It is painted: its pixels on the output are not one colour. sway
        // lists a new view before the frame that shows it is on the output
        // (it waits for the window to take its size first), so the output is
        // read until the window is on it.
        QVERIFY2(session.waitUntil([&] { return colourCount(session.grab(rectOf(view))) > 3; }),
                 "the window shows nothing");

        // Typed without giving any window the focus: the code field has it.
        QVERIFY(session.typeText(QStringLiteral("ab")));
        QVERIFY(session.key(QStringLiteral("Return")));
        QList<Record> found;
        QVERIFY(session.waitUntil([&] {
            found = Recorder::read(records);
            return !found.isEmpty();
        }));
        QCOMPARE(found.first().arguments,
                 (QStringList{QStringLiteral("opened on sway"), QStringLiteral("two words"),
                              QStringLiteral("$HOME")}));
        // "Application run" hides it again.
        QVERIFY(session.waitUntil([&] { return session.viewOf(tavolin.pid()).isEmpty(); }));

        // Esc hides the window it opened.
        QVERIFY(session.key(QStringLiteral("q"), {QStringLiteral("ctrl"), QStringLiteral("alt")}));
        QVERIFY(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }));
        QVERIFY(session.key(QStringLiteral("Escape")));
        QVERIFY(session.waitUntil([&] { return session.viewOf(tavolin.pid()).isEmpty(); }));

        // The bus call opens it as the hotkey does, with the focus in the code field.
        const RunResult call = session.run(QStringLiteral("gdbus"), openCall);
        QVERIFY2(call.ok(), call.err.constData());
        QVERIFY(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }));
        QVERIFY(session.typeText(QStringLiteral("ab")));
        QVERIFY(session.key(QStringLiteral("Return")));
        QVERIFY(session.waitUntil([&] { return Recorder::read(records).size() == 2; }));

        // At the end the binding goes, and the position it could not know is
        // not written over the one it read.
        QVERIFY(session.waitUntil([&] { return session.viewOf(tavolin.pid()).isEmpty(); }));
        tavolin.sendTerm();
        QCOMPARE(tavolin.waitForExit(), 0);
        QVERIFY(!swayHadBinding(session, QStringLiteral("Ctrl+Mod1+q")));
        const QByteArray ini = tavolin.readIni();
        QVERIFY2(ini.contains("FormLeft=17") && ini.contains("FormTop=23"), ini.constData());
    }

    void applyRebindsOrReportsACombinationSwayHolds_data()
    {
        QTest::addColumn<bool>("heldBySway");
        QTest::newRow("a new free combination") << false;
        QTest::newRow("held by the user's sway configuration") << true;
    }

    void applyRebindsOrReportsACombinationSwayHolds()
    {
        QFETCH(bool, heldBySway);
        WaylandSession::Options options;
        options.config = QStringLiteral("bindsym Ctrl+Mod1+w exec true\n");
        WaylandSession session(options);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.writeIni(heldBySway ? "[DovraneCommonSettings]\nLoadMinimized=0\n"
                                              "AllowHotKey=0\nHotKey=Ctrl+Alt+W\n"
                                            : "[DovraneCommonSettings]\nLoadMinimized=0\n"
                                              "AllowHotKey=1\nHotKey=Ctrl+Alt+Q\n"));
        QVERIFY(tavolin.start());
        QVERIFY2(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }),
                 tavolin.standardError().constData());
        // The Options page, then along the tab order to the hotkey field.
        QVERIFY(session.key(QStringLiteral("Tab"), {QStringLiteral("ctrl")}));
        for (int i = 0; i < 16; ++i)
            QVERIFY(session.key(QStringLiteral("Tab")));
        if (!heldBySway)
            QVERIFY(
                session.key(QStringLiteral("e"), {QStringLiteral("ctrl"), QStringLiteral("alt")}));
        // "Apply", beside the field.
        QVERIFY(session.key(QStringLiteral("Tab")));
        QVERIFY(session.key(QStringLiteral("space")));

        if (heldBySway) {
            // Reported, naming the combination, and the user's binding is still sway's.
            QVERIFY2(session.waitUntil([&] { return session.views().size() == 2; }),
                     tavolin.standardError().constData());
            QVERIFY(
                session.key(QStringLiteral("w"), {QStringLiteral("ctrl"), QStringLiteral("alt")}));
            QVERIFY(session.waitUntil([&] { return session.eventLog().contains("exec true"); }));
            QVERIFY(!session.eventLog().contains("nop tavolin"));
            return;
        }
        // The new combination is bound and opens the window; the old one is
        // gone. Apply runs once the program has read the keys: until then the
        // combination goes to its focused button and does nothing.
        QVERIFY2(session.waitUntil(
                     [&] {
                         session.key(QStringLiteral("e"),
                                     {QStringLiteral("ctrl"), QStringLiteral("alt")});
                         return session.waitUntil(
                             [&] { return session.eventLog().contains("nop tavolin-open"); }, 300);
                     },
                     10000),
                 tavolin.standardError().constData());
        QVERIFY(!swayHadBinding(session, QStringLiteral("Ctrl+Mod1+q")));
        // The key pressed in the field is bound by its own code (E is 26).
        QVERIFY(session.command(QStringLiteral("unbindcode Ctrl+Mod1+26")));
        QCOMPARE(session.views().size(), 1);
    }

    // A key that only the layout names (";" on a US keyboard) is read back
    // through the compositor's keymap, so the stored combination binds.
    void keyNamedByTheCompositorsKeymapBinds()
    {
        WaylandSession session;
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\nAllowHotKey=1\nHotKey=Ctrl+Alt+;\n"));
        QVERIFY(tavolin.start());
        QVERIFY2(waitForName(session), tavolin.standardError().constData());
        QVERIFY(session.key(QStringLiteral("semicolon"),
                            {QStringLiteral("ctrl"), QStringLiteral("alt")}));
        QVERIFY2(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }),
                 tavolin.standardError().constData());
        tavolin.sendTerm();
        QCOMPARE(tavolin.waitForExit(), 0);
        QVERIFY(!swayHadBinding(session, QStringLiteral("Ctrl+Mod1+semicolon")));
    }

    void forcedLayoutIsSwitchedLockedBackAndGivenBackThroughSway()
    {
        WaylandSession::Options options;
        options.layouts = QStringLiteral("us,ru");
        WaylandSession session(options);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        auto activeLayout = [&] {
            const QJsonArray inputs = session.swaymsg(QStringLiteral("get_inputs")).toArray();
            for (const QJsonValue &input : inputs) {
                const QJsonObject o = input.toObject();
                if (o.value(QLatin1String("xkb_layout_names")).toArray().size() == 2)
                    return o.value(QLatin1String("xkb_active_layout_index")).toInt();
            }
            return -1;
        };
        const QString switchTo = QStringLiteral("input type:keyboard xkb_switch_layout %1");
        // The user works in the Russian layout.
        QVERIFY(session.command(switchTo.arg(1)));
        QVERIFY(session.waitUntil([&] { return activeLayout() == 1; }));

        const QString records = session.home() + QStringLiteral("/records");
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.recordLaunchesIn(records));
        // With a hotkey to bring it back, a launch hides the window (with
        // neither a tray nor a hotkey it would stay reachable instead).
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "LoadMinimized=0\n"
                                 "AllowHotKey=1\n"
                                 "HotKey=Ctrl+Alt+Q\n"
                                 "SwitchKeybLayout=1\n"
                                 "SelKeybLayout=ENU\n"
                                 "WaitForTime=0\n"
                                 "[ab]\n"
                                 "AppName=" +
                                 Recorder::path().toUtf8() +
                                 "\n"
                                 "AppParams=typed-in-enu\n"));
        QVERIFY(tavolin.start());
        QVERIFY2(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }),
                 tavolin.standardError().constData());
        // The code field took the focus: the chosen layout is in force.
        QVERIFY2(session.waitUntil([&] { return activeLayout() == 0; }),
                 tavolin.standardError().constData());

        // The user's switch while the code field has the focus is undone.
        const int eventsBefore = session.eventLog().count("\"xkb_active_layout_index\": 1");
        QVERIFY(session.command(switchTo.arg(1)));
        QVERIFY(session.waitUntil([&] {
            return session.eventLog().count("\"xkb_active_layout_index\": 1") > eventsBefore &&
                   activeLayout() == 0;
        }));
        // Neither the switch nor a missing layout brought up a message.
        QCOMPARE(session.views().size(), 1);

        // The keys of "ab" type Latin letters: the code is found and launched.
        QVERIFY(session.typeText(QStringLiteral("ab")));
        QVERIFY(session.key(QStringLiteral("Return")));
        QList<Record> found;
        QVERIFY(session.waitUntil([&] {
            found = Recorder::read(records);
            return !found.isEmpty();
        }));
        QCOMPARE(found.first().arguments, QStringList{QStringLiteral("typed-in-enu")});
        // The launch hides the window: the user's own layout comes back.
        QVERIFY(session.waitUntil([&] { return session.viewOf(tavolin.pid()).isEmpty(); }));
        QVERIFY(session.waitUntil([&] { return activeLayout() == 1; }));
    }
};

QTEST_GUILESS_MAIN(TestWaylandApp)
#include "tst_wayland_app.moc"
