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
#include <QFile>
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

// The libraries mapped into a running process.
QByteArray mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// Whether a process has loaded the GPU driver stack: Mesa's EGL and its drivers.
bool loadsGpuDrivers(const QByteArray &maps)
{
    return maps.contains("libEGL_mesa") || maps.contains("_dri.so") || maps.contains("libgallium");
}

// The session's keyboard as get_inputs shows it: the one with that many
// layouts; null when there is none.
QJsonObject keyboardOf(const WaylandSession &session, qsizetype layouts)
{
    const QJsonArray inputs = session.swaymsg(QStringLiteral("get_inputs")).toArray();
    for (const QJsonValue &input : inputs) {
        const QJsonObject o = input.toObject();
        if (o.value(QLatin1String("xkb_layout_names")).toArray().size() == layouts)
            return o;
    }
    return {};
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

    // The window is drawn in shared memory unless the user chose the buffers;
    // either way, what we start gets the user's environment as it is.
    void ownWindowsUseSharedMemoryAndChildrenGetTheUsersEnvironment_data()
    {
        QTest::addColumn<QString>("usersChoice");
        QTest::newRow("no choice of the user") << QString();
        QTest::newRow("the user's choice of EGL buffers") << QStringLiteral("wayland-egl");
        QTest::newRow("the user's choice of shared memory") << QStringLiteral("none");
    }

    void ownWindowsUseSharedMemoryAndChildrenGetTheUsersEnvironment()
    {
        QFETCH(QString, usersChoice);
        WaylandSession session;
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        const QString records = session.home() + QStringLiteral("/records");
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.recordLaunchesIn(records));
        QProcessEnvironment env = tavolin.environment();
        const QString variable = QStringLiteral("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION");
        env.remove(variable);
        if (!usersChoice.isEmpty())
            env.insert(variable, usersChoice);
        tavolin.setEnvironment(env);
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "LoadMinimized=0\n"
                                 "AllowHotKey=1\n"
                                 "HotKey=Ctrl+Alt+Q\n"
                                 "WaitForTime=0\n"
                                 "[ab]\n"
                                 "AppName=" +
                                 Recorder::path().toUtf8() + "\n"));
        QVERIFY(tavolin.start());
        QJsonObject view;
        QVERIFY2(session.waitUntil([&] {
            view = session.viewOf(tavolin.pid());
            return isFocusedView(view);
        }),
                 tavolin.standardError().constData());
        QVERIFY2(session.waitUntil([&] { return colourCount(session.grab(rectOf(view))) > 3; }),
                 "the window shows nothing");

        const QByteArray maps = mappedFiles(tavolin.pid());
        QVERIFY(!maps.isEmpty());
        if (usersChoice != QLatin1String("wayland-egl"))
            QVERIFY2(!loadsGpuDrivers(maps), "the window went through the GPU drivers");
        else if (QFile::exists(QStringLiteral("/usr/share/glvnd/egl_vendor.d/50_mesa.json")))
            QVERIFY2(loadsGpuDrivers(maps), "the user's EGL buffers were not used");

        QVERIFY(session.typeText(QStringLiteral("ab")));
        QVERIFY(session.key(QStringLiteral("Return")));
        QList<Record> found;
        QVERIFY(session.waitUntil([&] {
            found = Recorder::read(records);
            return !found.isEmpty();
        }));
        QStringList got = found.first().environment;
        QStringList given = env.toStringList();
        got.sort();
        given.sort();
        QCOMPARE(got, given);
        // The choice made for our own windows was made without a word.
        tavolin.sendTerm();
        QCOMPARE(tavolin.waitForExit(), 0);
        const QByteArray err = tavolin.standardError();
        if (usersChoice.isEmpty())
            QVERIFY2(!err.contains("buffer integration"), err.constData());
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

    // A combination that the user's own configuration binds, in a form that
    // is not a plain bindsym of the main file, stays the user's: while the
    // program runs and after it ends.
    void aBindingOfTheUsersOwnIsNeverTakenOver_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("files"); // path, text, path, text...
        const QString binds = QStringLiteral("bindsym Ctrl+Mod1+q exec true users-own\n");
        QTest::newRow("in an included file") << QStringLiteral("include keys.conf")
                                             << QStringList{QStringLiteral("keys.conf"), binds};
        QTest::newRow("in a folder of included files")
            << QStringLiteral("include conf.d/*")
            << QStringList{QStringLiteral("conf.d/10-other"),
                           QStringLiteral("bindsym Mod4+d exec true other\n"),
                           QStringLiteral("conf.d/20-keys"), binds};
        // sway's home is not the program's.
        QTest::newRow("in sway's home, named through a variable")
            << QStringLiteral("set $keys keys.conf\ninclude ~/$keys")
            << QStringList{QStringLiteral("sway-runtime/keys.conf"), binds};
        QTest::newRow("as a bindcode (24 is Q)")
            << QStringLiteral("bindcode Ctrl+Mod1+24 exec true users-own") << QStringList{};
    }
    void aBindingOfTheUsersOwnIsNeverTakenOver()
    {
        QFETCH(QString, config);
        QFETCH(QStringList, files);
        WaylandSession::Options options;
        options.config = config;
        for (qsizetype i = 0; i + 1 < files.size(); i += 2)
            options.files.append({files.at(i), files.at(i + 1).toUtf8()});
        WaylandSession session(options);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\nLoadMinimized=0\n"
                                 "AllowHotKey=1\nHotKey=Ctrl+Alt+Q\n"));
        QVERIFY(tavolin.start());
        QVERIFY2(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }),
                 tavolin.standardError().constData());
        // The program's answer from sway comes within milliseconds.
        QTest::qWait(500);
        QVERIFY(session.key(QStringLiteral("q"), {QStringLiteral("ctrl"), QStringLiteral("alt")}));
        QVERIFY2(session.waitUntil([&] { return session.eventLog().contains("users-own"); }),
                 session.eventLog().constData());
        QVERIFY(!session.eventLog().contains("nop tavolin"));
        tavolin.sendTerm();
        QCOMPARE(tavolin.waitForExit(), 0);
        QVERIFY(session.key(QStringLiteral("q"), {QStringLiteral("ctrl"), QStringLiteral("alt")}));
        QVERIFY(session.waitUntil([&] { return session.eventLog().count("users-own") >= 2; }));
    }

    // `swaymsg reload` drops the bindings made at run time: the hotkey is
    // bound again, unless the new configuration binds the combination itself.
    void aReloadBindsTheHotkeyAgain()
    {
        WaylandSession session;
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\nAllowHotKey=1\nHotKey=Ctrl+Alt+Q\n"
                                 "ExitOnESC=1\n"));
        QVERIFY(tavolin.start());
        QVERIFY2(waitForName(session), tavolin.standardError().constData());
        // The rig's keyboard may lose the first combination after a reload
        // (sway sets its keymap up again): pressed until it comes.
        const auto summonAndHide = [&] {
            const bool shown = session.waitUntil(
                [&] {
                    session.key(QStringLiteral("q"),
                                {QStringLiteral("ctrl"), QStringLiteral("alt")});
                    return session.waitUntil(
                        [&] { return isFocusedView(session.viewOf(tavolin.pid())); }, 1000);
                },
                10000);
            return shown && session.key(QStringLiteral("Escape")) &&
                   session.waitUntil([&] { return session.viewOf(tavolin.pid()).isEmpty(); });
        };
        QVERIFY2(summonAndHide(), tavolin.standardError().constData());

        QVERIFY(session.command(QStringLiteral("reload")));
        QVERIFY(session.waitUntil([&] { return session.eventLog().contains("\"reload\""); }));
        QVERIFY2(summonAndHide(), tavolin.standardError().constData());

        // The user binds the combination and reloads: it is theirs now.
        QFile config(session.configPath());
        QVERIFY(config.open(QIODevice::Append));
        config.write("bindsym Ctrl+Mod1+q exec true users-own\n");
        config.close();
        const qsizetype reloads = session.eventLog().count("\"reload\"");
        QVERIFY(session.command(QStringLiteral("reload")));
        QVERIFY(
            session.waitUntil([&] { return session.eventLog().count("\"reload\"") > reloads; }));
        // The program finds the combination taken: with its hotkey gone, the
        // hidden window comes back to stay reachable.
        QVERIFY2(session.waitUntil([&] { return !session.viewOf(tavolin.pid()).isEmpty(); }),
                 tavolin.standardError().constData());
        const qsizetype ours = session.eventLog().count("nop tavolin-open");
        QVERIFY(session.waitUntil(
            [&] {
                session.key(QStringLiteral("q"), {QStringLiteral("ctrl"), QStringLiteral("alt")});
                return session.waitUntil([&] { return session.eventLog().contains("users-own"); },
                                         1000);
            },
            10000));
        QCOMPARE(session.eventLog().count("nop tavolin-open"), ours);
        tavolin.sendTerm();
        QCOMPARE(tavolin.waitForExit(), 0);
        // The user's binding was not removed at the end.
        QVERIFY(session.command(QStringLiteral("unbindsym Ctrl+Mod1+q")));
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

    // The chosen layout is a layout, not a place in the list: after the
    // list changes order, "RUS" still switches to Russian, and the user's
    // German comes back wherever it stands.
    void theChosenLayoutFollowsAChangeOfTheList()
    {
        WaylandSession::Options options;
        options.layouts = QStringLiteral("us,ru,de");
        WaylandSession session(options);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        auto activeLayout = [&] {
            return keyboardOf(session, 3).value(QLatin1String("xkb_active_layout_name")).toString();
        };
        const QString german = QStringLiteral("German");
        const QString russian = QStringLiteral("Russian");
        QVERIFY(session.command(QStringLiteral("input type:keyboard xkb_switch_layout 2")));
        QVERIFY(session.waitUntil([&] { return activeLayout() == german; }));

        TavolinProcess tavolin(session);
        QVERIFY(tavolin.writeIni("[DovraneCommonSettings]\n"
                                 "LoadMinimized=0\n"
                                 "AllowHotKey=1\n"
                                 "HotKey=Ctrl+Alt+Q\n"
                                 "ExitOnESC=1\n"
                                 "SwitchKeybLayout=1\n"
                                 "SelKeybLayout=RUS\n"));
        QVERIFY(tavolin.start());
        QVERIFY2(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }),
                 tavolin.standardError().constData());
        QVERIFY2(session.waitUntil([&] { return activeLayout() == russian; }),
                 qPrintable(activeLayout()));
        QVERIFY(session.key(QStringLiteral("Escape")));
        QVERIFY(session.waitUntil([&] { return session.viewOf(tavolin.pid()).isEmpty(); }));
        QVERIFY2(session.waitUntil([&] { return activeLayout() == german; }),
                 qPrintable(activeLayout()));

        // Another order: German first, Russian last.
        QVERIFY(session.setLayouts(QStringLiteral("de,us,ru")));
        QVERIFY(session.waitUntil([&] { return activeLayout() == german; }));
        const RunResult call = session.run(QStringLiteral("gdbus"), openCall);
        QVERIFY2(call.ok(), call.err.constData());
        QVERIFY(session.waitUntil([&] { return isFocusedView(session.viewOf(tavolin.pid())); }));
        QVERIFY2(session.waitUntil([&] { return activeLayout() == russian; }),
                 qPrintable(activeLayout()));
        QVERIFY(session.key(QStringLiteral("Escape")));
        QVERIFY(session.waitUntil([&] { return session.viewOf(tavolin.pid()).isEmpty(); }));
        QVERIFY2(session.waitUntil([&] { return activeLayout() == german; }),
                 qPrintable(activeLayout()));
        // Neither change brought up a message.
        QCOMPARE(session.views().size(), 0);
    }

    void forcedLayoutIsSwitchedLockedBackAndGivenBackThroughSway()
    {
        WaylandSession::Options options;
        options.layouts = QStringLiteral("us,ru");
        WaylandSession session(options);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        auto activeLayout = [&] {
            return keyboardOf(session, 2).value(QLatin1String("xkb_active_layout_index")).toInt(-1);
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
