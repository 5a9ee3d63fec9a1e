// The desktop's side of the GlobalShortcuts portal, as a test needs it: the
// portal frontend (xdg-desktop-portal) hands it the sessions and bindings our
// program asks for, and the test plays the user on a control interface. The
// backend's interfaces (org.freedesktop.impl.portal.GlobalShortcuts and
// .Session) are read from the XML xdg-desktop-portal installs: a call is
// answered only with the described signature, and the vardicts' documented
// keys (a shortcut's "description" and "preferred_trigger", CreateSession's
// "shortcuts") must have their documented types, else the call fails (2) and
// the fake says why on its standard error.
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
#include "DescribedObject.h"
#include "PortalShortcut.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDateTime>
#include <QHash>
#include <QObject>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

const QString ShortcutsInterface = QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");
const QString SessionInterface = QStringLiteral("org.freedesktop.impl.portal.Session");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutList = QStringLiteral("a(sa{sv})");

void complain(const QString &what)
{
    std::fprintf(stderr, "fakeportal: %s\n", qPrintable(what));
}

// Reads an a(sa{sv}) value; nothing when it has another type, or a property
// with a documented name has another type than the documented "s".
std::optional<QList<PortalShortcut>> readShortcuts(const QVariant &value)
{
    if (DescribedObject::signatureOf({value}) != ShortcutList) {
        complain(QStringLiteral("shortcuts of type %1, not %2")
                     .arg(DescribedObject::signatureOf({value}), ShortcutList));
        return std::nullopt;
    }
    QList<PortalShortcut> list;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        PortalShortcut s;
        argument.beginStructure();
        argument >> s.id >> s.properties;
        argument.endStructure();
        for (const char *key : {"description", "preferred_trigger"}) {
            const QString name = QString::fromLatin1(key);
            if (s.properties.contains(name) &&
                s.properties.value(name).metaType() != QMetaType::fromType<QString>()) {
                complain(QStringLiteral("shortcut %1: %2 is not a string").arg(s.id, name));
                return std::nullopt;
            }
        }
        list.append(s);
    }
    argument.endArray();
    return list;
}

} // namespace

class Desktop
{
public:
    using Answer = DescribedObject::Answer;
    struct Bound
    {
        QString id;
        QString trigger;
    };
    struct Open
    {
        std::shared_ptr<DescribedObject> object;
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

    Desktop(const QString &shortcutsXml, const QString &sessionXml)
        : m_object(shortcutsXml, {ShortcutsInterface}), m_sessionXml(sessionXml),
          m_watcher(QString(), QDBusConnection::sessionBus(),
                    QDBusServiceWatcher::WatchForUnregistration)
    {
        m_object.setProperty(ShortcutsInterface, QStringLiteral("version"), 1u);
        serve(m_object, ShortcutsInterface, "CreateSession",
              [this](const QDBusMessage &call) { return createSession(call); });
        serve(m_object, ShortcutsInterface, "BindShortcuts",
              [this](const QDBusMessage &call) { return bindShortcuts(call); });
        serve(m_object, ShortcutsInterface, "ListShortcuts", [this](const QDBusMessage &call) {
            const QString path = call.arguments().value(1).value<QDBusObjectPath>().path();
            return answer(0, listed(sessions.value(path).bound));
        });
        // A session lives as long as the frontend that asked for it.
        QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered,
                         [this](const QString &frontend) {
                             m_watcher.removeWatchedService(frontend);
                             const QStringList paths = sessions.keys();
                             for (const QString &path : paths) {
                                 if (sessions.value(path).frontend == frontend)
                                     closed(path);
                             }
                         });
    }

    DescribedObject &object() { return m_object; }

    void activated(const QString &session, const QString &id)
    {
        const QVariantMap options{
            {QStringLiteral("activation_token"), QStringLiteral("token-%1").arg(++tokens)}};
        m_object.emitSignal(PortalPath, ShortcutsInterface, QStringLiteral("Activated"),
                            {QVariant::fromValue(QDBusObjectPath(session)), id,
                             qulonglong(QDateTime::currentMSecsSinceEpoch()), options});
    }

private:
    static void serve(DescribedObject &object, const QString &interface, const char *method,
                      DescribedObject::Handler handler)
    {
        if (!object.handle(interface, QString::fromLatin1(method), std::move(handler))) {
            complain(QStringLiteral("%1 is not described").arg(QString::fromLatin1(method)));
            std::exit(1);
        }
    }

    // (u response, a{sv} results), with the documented "shortcuts" result.
    static Answer answer(uint response, const QList<PortalShortcut> &shortcuts)
    {
        const QVariant list = QVariant::fromValue(shortcuts);
        const QVariantMap results{{QStringLiteral("shortcuts"), list}};
        return Answer{{response, results}};
    }
    static Answer failed() { return Answer{{2u, QVariantMap()}}; }

    static QList<PortalShortcut> listed(const QList<Bound> &bound)
    {
        QList<PortalShortcut> list;
        for (const Bound &b : bound)
            list.append({b.id, {{QStringLiteral("trigger_description"), b.trigger}}});
        return list;
    }

    Answer createSession(const QDBusMessage &call)
    {
        const QVariantList args = call.arguments();
        const QString path = args.value(1).value<QDBusObjectPath>().path();
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
        const QString key = QStringLiteral("shortcuts");
        std::optional<QList<PortalShortcut>> asked = QList<PortalShortcut>();
        if (options.contains(key))
            asked = readShortcuts(options.value(key));
        if (!asked)
            return failed();
        auto object =
            std::make_shared<DescribedObject>(m_sessionXml, QStringList{SessionInterface});
        object->setProperty(SessionInterface, QStringLiteral("version"), 1u);
        serve(*object, SessionInterface, "Close", [this, path](const QDBusMessage &) {
            if (const auto it = sessions.constFind(path); it != sessions.cend())
                it->object->emitSignal(path, SessionInterface, QStringLiteral("Closed"), {});
            closed(path);
            return Answer{};
        });
        if (!QDBusConnection::sessionBus().registerVirtualObject(path, object.get())) {
            complain(QStringLiteral("cannot serve the session ") + path);
            return failed();
        }
        const QString frontend = call.service();
        if (!m_watcher.watchedServices().contains(frontend))
            m_watcher.addWatchedService(frontend);
        Open &open = sessions[path];
        open = Open{object, {}, frontend};
        if (!bindsAtCreation) // As desktops do: what the application bound before (none here).
            return answer(0, {});
        const QList<PortalShortcut> given = bind(open, *asked, true);
        remember(open);
        return answer(0, given);
    }

    Answer bindShortcuts(const QDBusMessage &call)
    {
        const uint code = nextCode;
        const bool keep = keepNext;
        nextCode = 0;
        keepNext = true;
        const QVariantList args = call.arguments();
        const std::optional<QList<PortalShortcut>> shortcuts = readShortcuts(args.value(2));
        if (!shortcuts)
            return failed();
        auto it = sessions.find(args.value(1).value<QDBusObjectPath>().path());
        if (it == sessions.end())
            return failed();
        if (bindsAtCreation) {
            ++settingsOpened;
            return answer(code, listed(it->bound));
        }
        Open trial{it->object, {}, it->frontend};
        const QList<PortalShortcut> given = bind(trial, *shortcuts, keep);
        if (code == 0) {
            it->bound = trial.bound;
            remember(trial);
        }
        return answer(code, given);
    }

    // Binds the shortcuts to the session (each keeps the trigger its id got
    // first) and gives them as the portal answers them; remember() keeps the
    // triggers once the binding stands.
    QList<PortalShortcut> bind(Open &open, const QList<PortalShortcut> &shortcuts, bool give)
    {
        QList<PortalShortcut> given;
        for (const PortalShortcut &s : shortcuts) {
            const QString trigger = remembered.value(
                s.id, s.properties.value(QStringLiteral("preferred_trigger")).toString());
            open.bound.append({s.id, trigger});
            if (give)
                given.append({s.id,
                              {{QStringLiteral("description"),
                                s.properties.value(QStringLiteral("description"), QString())},
                               {QStringLiteral("trigger_description"), trigger}}});
        }
        return given;
    }
    void remember(const Open &open)
    {
        for (const Bound &b : open.bound)
            remembered.insert(b.id, b.trigger);
    }

    void closed(const QString &path)
    {
        const Open open = sessions.take(path);
        if (open.object) {
            QDBusConnection::sessionBus().unregisterObject(path);
            // The call being answered may be the session's own Close.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [object = open.object] {}, Qt::QueuedConnection);
        }
    }

    DescribedObject m_object;
    QString m_sessionXml;
    QDBusServiceWatcher m_watcher;
};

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
        QList<std::pair<QString, QString>> hit; // session, shortcut id
        for (auto it = m_desktop.sessions.cbegin(); it != m_desktop.sessions.cend(); ++it) {
            for (const Desktop::Bound &b : it->bound) {
                if (b.trigger == trigger)
                    hit.append({it.key(), b.id});
            }
        }
        for (const auto &[session, id] : hit)
            m_desktop.activated(session, id);
        return uint(hit.size());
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
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    const QString dir = QStringLiteral(TAVOLIN_PORTAL_INTERFACES);
    const QString shortcutsXml =
        DescribedObject::readXml(dir + QLatin1Char('/') + ShortcutsInterface + u".xml");
    const QString sessionXml =
        DescribedObject::readXml(dir + QLatin1Char('/') + SessionInterface + u".xml");
    if (shortcutsXml.isEmpty() || sessionXml.isEmpty()) {
        std::fprintf(stderr, "fakeportal: cannot read the portal's interface XML in %s\n",
                     qPrintable(dir));
        return 1;
    }
    Desktop desktop(shortcutsXml, sessionXml);
    desktop.bindsAtCreation = app.arguments().contains(QStringLiteral("--binds-at-creation"));
    Control control(desktop);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(PortalPath, &desktop.object()) ||
        !bus.registerObject(QStringLiteral("/control"), &control,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.impl.portal.desktop.tavolintest"))) {
        std::fputs("fakeportal: cannot take the bus name\n", stderr);
        return 1;
    }
    return app.exec();
}

#include "fakeportal.moc"
