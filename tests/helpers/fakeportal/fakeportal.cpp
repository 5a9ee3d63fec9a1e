// The desktop's side of the GlobalShortcuts portal, as a test needs it: the
// portal frontend (xdg-desktop-portal) hands it the sessions and bindings our
// program asks for, and the test plays the user on a control interface:
//
// As desktops do, it keeps the trigger a shortcut id got the first time it was
// bound, and gives that one, not the preferred one, when the id comes again.
//
//   org.tavolin.test.FakeDesktop at /control on the backend's bus name
//     Bound() -> as         the trigger of every open session's bound shortcut
//     Press(s trigger) -> u  presses a combination: every open session bound to
//                            it gets Activated (with an activation token
//                            "token-N"); answers how many did
//     Refuse(u code, b keep) the next BindShortcuts answers `code`, and keeps
//                            the shortcut in its results only when `keep`
//     SettingsOpened() -> u  how often it would have opened its settings
//
// With --binds-at-creation it does what KDE Plasma 5.27 does: CreateSession
// binds the shortcuts given in its options ("shortcuts", a(sa{sv})) and
// answers with them, and BindShortcuts binds nothing, answers with the
// session's shortcuts and opens the desktop's shortcut settings instead.
// Without it, as later portals do, CreateSession binds nothing.
//
// It owns org.freedesktop.impl.portal.desktop.tavolintest.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDateTime>
#include <QHash>
#include <QObject>

#include <cstdio>

struct Shortcut
{
    QString id;
    QVariantMap properties;
};
using ShortcutList = QList<Shortcut>;
Q_DECLARE_METATYPE(Shortcut)
Q_DECLARE_METATYPE(ShortcutList)

QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

class Desktop;

// One session's object on the backend side; the frontend closes it here.
class Session : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Session")
public:
    Session(Desktop &desktop, const QString &path) : m_desktop(desktop), m_path(path) {}
public Q_SLOTS:
    void Close();
Q_SIGNALS:
    void Closed();

private:
    Desktop &m_desktop;
    QString m_path;
};

class Desktop : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    struct Bound
    {
        QString id;
        QString trigger;
    };
    struct Open
    {
        Session *object = nullptr;
        QList<Bound> bound;
        QString frontend; // the portal frontend that made it, by unique name
    };
    QHash<QString, Open> sessions;      // by path
    QHash<QString, QString> remembered; // shortcut id -> its trigger
    uint nextCode = 0;
    bool keepNext = true;
    int tokens = 0;
    bool bindsAtCreation = false;
    uint settingsOpened = 0;

    Desktop()
        : m_watcher(QString(), QDBusConnection::sessionBus(),
                    QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                [this](const QString &frontend) {
                    m_watcher.removeWatchedService(frontend);
                    const QStringList paths = sessions.keys();
                    for (const QString &path : paths) {
                        if (sessions.value(path).frontend == frontend)
                            closed(path);
                    }
                });
    }

    uint version() const { return 1; }

    void closed(const QString &path)
    {
        const Open open = sessions.take(path);
        if (open.object) {
            QDBusConnection::sessionBus().unregisterObject(path);
            open.object->deleteLater();
        }
    }

public Q_SLOTS:
    uint CreateSession(const QDBusObjectPath &, const QDBusObjectPath &session, const QString &,
                       const QVariantMap &options, QVariantMap &results)
    {
        auto *object = new Session(*this, session.path());
        QDBusConnection::sessionBus().registerObject(session.path(), object,
                                                     QDBusConnection::ExportAllSlots |
                                                         QDBusConnection::ExportAllSignals);
        // A session lives as long as the frontend that asked for it.
        const QString frontend = message().service();
        if (!m_watcher.watchedServices().contains(frontend))
            m_watcher.addWatchedService(frontend);
        sessions.insert(session.path(), Open{object, {}, frontend});
        if (bindsAtCreation) {
            const ShortcutList asked =
                qdbus_cast<ShortcutList>(options.value(QStringLiteral("shortcuts")));
            Open &open = sessions[session.path()];
            results = {{QStringLiteral("shortcuts"), QVariant::fromValue(bind(open, asked, true))}};
            remember(open);
            return 0;
        }
        // As desktops do: the shortcuts the application bound before (none here).
        results = {{QStringLiteral("shortcuts"), QVariant::fromValue(ShortcutList())}};
        return 0;
    }

    // Binds the shortcuts to the session (each keeps the trigger its id got
    // first) and gives them as the portal answers them; remember() keeps the
    // triggers once the binding stands.
    ShortcutList bind(Open &open, const ShortcutList &shortcuts, bool give)
    {
        ShortcutList given;
        for (const Shortcut &s : shortcuts) {
            const QString trigger = remembered.value(
                s.id, s.properties.value(QStringLiteral("preferred_trigger")).toString());
            open.bound.append({s.id, trigger});
            if (give)
                given.append({s.id,
                              {{QStringLiteral("description"),
                                s.properties.value(QStringLiteral("description"))},
                               {QStringLiteral("trigger_description"), trigger}}});
        }
        return given;
    }
    void remember(const Open &open)
    {
        for (const Bound &b : open.bound)
            remembered.insert(b.id, b.trigger);
    }

    uint BindShortcuts(const QDBusObjectPath &, const QDBusObjectPath &session,
                       const ShortcutList &shortcuts, const QString &, const QVariantMap &,
                       QVariantMap &results)
    {
        const uint code = nextCode;
        const bool keep = keepNext;
        nextCode = 0;
        keepNext = true;
        auto it = sessions.find(session.path());
        if (it == sessions.end())
            return 2;
        if (bindsAtCreation) {
            ++settingsOpened;
            ShortcutList list;
            for (const Bound &b : it->bound)
                list.append({b.id, {{QStringLiteral("trigger_description"), b.trigger}}});
            results = {{QStringLiteral("shortcuts"), QVariant::fromValue(list)}};
            return code;
        }
        Open trial{it->object, {}, it->frontend};
        const ShortcutList given = bind(trial, shortcuts, keep);
        if (code == 0) {
            it->bound = trial.bound;
            remember(trial);
        }
        results = {{QStringLiteral("shortcuts"), QVariant::fromValue(given)}};
        return code;
    }

    uint ListShortcuts(const QDBusObjectPath &, const QDBusObjectPath &session,
                       QVariantMap &results)
    {
        ShortcutList list;
        for (const Bound &b : sessions.value(session.path()).bound)
            list.append({b.id, {{QStringLiteral("trigger_description"), b.trigger}}});
        results = {{QStringLiteral("shortcuts"), QVariant::fromValue(list)}};
        return 0;
    }

private:
    QDBusServiceWatcher m_watcher;

Q_SIGNALS:
    void Activated(const QDBusObjectPath &session, const QString &shortcut, qulonglong timestamp,
                   const QVariantMap &options);
};

void Session::Close()
{
    Q_EMIT Closed();
    m_desktop.closed(m_path);
}

class Control : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavolin.test.FakeDesktop")
public:
    explicit Control(Desktop &desktop) : m_desktop(desktop) {}
public Q_SLOTS:
    QStringList Bound() const
    {
        QStringList out;
        for (const Desktop::Open &open : m_desktop.sessions) {
            for (const Desktop::Bound &b : open.bound)
                out.append(b.trigger);
        }
        out.sort();
        return out;
    }
    uint Press(const QString &trigger)
    {
        uint hits = 0;
        for (auto it = m_desktop.sessions.cbegin(); it != m_desktop.sessions.cend(); ++it) {
            for (const Desktop::Bound &b : it->bound) {
                if (b.trigger != trigger)
                    continue;
                const QVariantMap options{{QStringLiteral("activation_token"),
                                           QStringLiteral("token-%1").arg(++m_desktop.tokens)}};
                Q_EMIT m_desktop.Activated(QDBusObjectPath(it.key()), b.id,
                                           qulonglong(QDateTime::currentMSecsSinceEpoch()),
                                           options);
                ++hits;
            }
        }
        return hits;
    }
    uint SettingsOpened() const { return m_desktop.settingsOpened; }
    void Refuse(uint code, bool keep)
    {
        m_desktop.nextCode = code;
        m_desktop.keepNext = keep;
    }

private:
    Desktop &m_desktop;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<ShortcutList>();
    Desktop desktop;
    desktop.bindsAtCreation = app.arguments().contains(QStringLiteral("--binds-at-creation"));
    Control control(desktop);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto all = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                     QDBusConnection::ExportAllProperties;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &desktop, all) ||
        !bus.registerObject(QStringLiteral("/control"), &control, all) ||
        !bus.registerService(QStringLiteral("org.freedesktop.impl.portal.desktop.tavolintest"))) {
        std::fputs("fakeportal: cannot take the bus name\n", stderr);
        return 1;
    }
    return app.exec();
}

#include "fakeportal.moc"
