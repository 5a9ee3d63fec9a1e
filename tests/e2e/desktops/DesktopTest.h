#pragma once

// What the tests in the real desktops share: the program started in the
// desktop with the recorder as its item, the bus call a desktop's shortcut
// makes, and waits on the compositor's own view of the windows.
#include "DesktopSession.h"
#include "Recorder.h"
#include "TavolinProcess.h"

#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QtTest>

namespace E2E {

// The bus call that a key bound in the desktop's settings makes.
inline RunResult callOpen(const DesktopSession &session)
{
    return session.run(QStringLiteral("gdbus"),
                       {QStringLiteral("call"), QStringLiteral("--session"),
                        QStringLiteral("--dest"), QStringLiteral("org.tavolin.Tavolin"),
                        QStringLiteral("--object-path"), QStringLiteral("/org/tavolin/Tavolin"),
                        QStringLiteral("--method"), QStringLiteral("org.tavolin.Tavolin.Open")});
}

// The program has loaded its settings once its bus name is there.
inline bool waitForName(DesktopSession &session)
{
    return session.waitUntil([&] {
        return session.bus()
            .interface()
            ->isServiceRegistered(QStringLiteral("org.tavolin.Tavolin"))
            .value();
    });
}

// The tray's items ("name/path", or "name@path" as GNOME's extension writes
// them), as the desktop's StatusNotifier watcher lists them.
inline QStringList trayItems(DesktopSession &session)
{
    const RunResult r = session.run(
        QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
         QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("--object-path"),
         QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("--method"),
         QStringLiteral("org.freedesktop.DBus.Properties.Get"),
         QStringLiteral("org.kde.StatusNotifierWatcher"),
         QStringLiteral("RegisteredStatusNotifierItems")});
    // (<['name/path', ...]>,)
    QStringList items;
    const QString out = QString::fromUtf8(r.out);
    qsizetype at = 0;
    while ((at = out.indexOf(QLatin1Char('\''), at)) >= 0) {
        const qsizetype end = out.indexOf(QLatin1Char('\''), at + 1);
        if (end < 0)
            break;
        items << out.mid(at + 1, end - at - 1);
        at = end + 1;
    }
    return items;
}

// The tray item of the process, empty when it has none.
inline QString trayItemOf(DesktopSession &session, qint64 pid)
{
    const QStringList items = trayItems(session);
    for (const QString &item : items) {
        const qsizetype at = item.indexOf(QLatin1Char('@'));
        const QString name = item.left(at > 0 ? at : item.indexOf(QLatin1Char('/')));
        if (session.bus().interface()->servicePid(name).value() == uint(pid))
            return item;
    }
    return {};
}

// A left click on the tray item, as the tray sends it: Activate(x, y).
inline RunResult clickTrayItem(const DesktopSession &session, const QString &item)
{
    const qsizetype at = item.indexOf(QLatin1Char('@'));
    const qsizetype slash = at > 0 ? at : item.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return {};
    return session.run(QStringLiteral("gdbus"),
                       {QStringLiteral("call"), QStringLiteral("--session"),
                        QStringLiteral("--dest"), item.left(slash), QStringLiteral("--object-path"),
                        item.mid(at > 0 ? at + 1 : slash), QStringLiteral("--method"),
                        QStringLiteral("org.kde.StatusNotifierItem.Activate"), QStringLiteral("10"),
                        QStringLiteral("10")});
}

// The program in the desktop, its one item "ab" the recorder with these
// arguments, its records in a folder of the desktop's user.
struct DesktopProgram
{
    DesktopSession &session;
    TavolinProcess tavolin;
    QString records;

    explicit DesktopProgram(DesktopSession &s)
        : session(s), tavolin(s), records(s.makeUserFolder(QStringLiteral("records")))
    {
        QProcessEnvironment env = tavolin.environment();
        env.insert(QString::fromLatin1(Recorder::DirVariable), records);
        tavolin.setEnvironment(env);
    }

    bool start(const QByteArray &options, const QByteArray &arguments)
    {
        return tavolin.writeIni("[DovraneCommonSettings]\n" + options +
                                "SwitchKeybLayout=0\nWaitForTime=0\nExitOnESC=1\n[ab]\nAppName=" +
                                Recorder::path().toUtf8() + "\nAppParams=" + arguments + "\n") &&
               tavolin.start();
    }

    bool mainWindowFocused() { return session.isFocused(tavolin.pid(), QStringLiteral("Tavolin")); }
    bool waitForFocus()
    {
        return session.waitUntil([&] { return mainWindowFocused(); });
    }
    // Not on the screen for the user: gone, or minimized. The compositor
    // hands the focus on after a minimize a moment later (mutter within
    // about 50 ms): a window mapped meanwhile loses it to the next one, so
    // the summon that follows waits until that is over, as a user's would.
    bool waitForAway()
    {
        const bool away = session.waitUntil([&] {
            const QJsonObject w = session.windowOf(tavolin.pid(), QStringLiteral("Tavolin"));
            return w.isEmpty() || w.value(QLatin1String("minimized")).toBool();
        });
        QTest::qWait(300);
        return away;
    }
    // The records of the launches, once there are `count` of them.
    QList<Record> waitForRecords(qsizetype count)
    {
        QList<Record> found;
        session.waitUntil([&] {
            found = Recorder::read(records);
            return found.size() >= count;
        });
        return found;
    }
    QByteArray diagnostics()
    {
        return tavolin.standardError() + "\n--- windows ---\n" +
               QJsonDocument(session.windows()).toJson(QJsonDocument::Compact) +
               "\n--- focus ---\n" +
               QJsonDocument(session.focusLog()).toJson(QJsonDocument::Compact) +
               "\n--- desktop ---\n" + session.log().right(1500);
    }
};

} // namespace E2E
Q_DECLARE_METATYPE(E2E::DesktopSession::Desktop)
