#include "PortalHotkeyService.h"

#include "PortalTrigger.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <cstdio>

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// One shortcut per session: it opens the window. Desktops keep the trigger the
// user gave a shortcut under its id and take the preferred one only for an id
// they have not seen, so each combination has an id of its own: the one set
// in Options is the one asked for.
QString shortcutId(const QString &trigger)
{
    return QStringLiteral("open-window:") + trigger;
}

// The shortcuts the portal takes and gives back: a(sa{sv}).
struct Shortcut
{
    QString id;
    QVariantMap properties;
};
using ShortcutList = QList<Shortcut>;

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

// The one shortcut of a session, as CreateSession and BindShortcuts take it.
ShortcutList shortcutsOf(const QString &trigger)
{
    const QVariantMap properties{
        {QStringLiteral("description"), QStringLiteral("Open the Tavolin window")},
        {QStringLiteral("preferred_trigger"), trigger}};
    return {{shortcutId(trigger), properties}};
}

// The portal gives the session's path as a string, though it is an object path.
QString pathText(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

Q_DECLARE_METATYPE(Shortcut)
Q_DECLARE_METATYPE(ShortcutList)

PortalHotkeyService::PortalHotkeyService(const QDBusConnection &bus, QObject *parent)
    : HotkeyService(parent), m_bus(bus)
{
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<ShortcutList>();
    // The portal names requests after our unique name: ":1.42" becomes "1_42".
    m_sender = m_bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    // Every request answers with a Response signal on its own path; listening
    // on all of them before any call means no answer can come too early.
    m_bus.connect(service, QString(), requestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(QDBusMessage)));
    // The slots take the whole message: a slot with typed arguments is found
    // only once their types are registered, which the first connection of
    // the process may come before.
    m_bus.connect(service, objectPath, shortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusMessage)));
    auto *watcher =
        new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
            &PortalHotkeyService::onPortalStarted);
    askVersion();
}

PortalHotkeyService::~PortalHotkeyService()
{
    const QList<int> ids = m_bindings.keys();
    for (int id : ids)
        unregisterHotKey(id);
}

void PortalHotkeyService::askVersion()
{
    if (!m_bus.isConnected()) {
        onVersion(0);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << shortcutsInterface << QStringLiteral("version");
    // A portal started by the bus takes a moment; one that is not there
    // answers at once.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        onVersion(reply.isError() ? 0 : reply.value().variant().toUInt());
    });
}

void PortalHotkeyService::onVersion(uint version)
{
    const bool first = m_version < 0;
    m_version = int(version);
    if (first || version > 0)
        Q_EMIT versionKnown(version);
    // The registrations made meanwhile go on, or end here.
    const QList<int> ids = m_bindings.keys();
    for (int id : ids) {
        if (m_bindings.value(id).stage != Stage::Waiting)
            continue;
        if (version > 0)
            start(id);
        else
            finish(id, Result::Unavailable);
    }
}

bool PortalHotkeyService::isAvailable() const
{
    return m_version != 0;
}

int PortalHotkeyService::addAtom(const QString &)
{
    // Registrations are told apart by their sessions; any fixed identity does.
    return isAvailable() ? 1 : 0;
}

void PortalHotkeyService::deleteAtom(int) {}

QString PortalHotkeyService::nextToken()
{
    // Paths are made of our name on the bus and the token: unique in the
    // process, so that two services on one connection never meet.
    static quint64 tokens = 0;
    return QStringLiteral("tavolin%1").arg(++tokens);
}

QString PortalHotkeyService::requestPath(const QString &token) const
{
    return objectPath + QStringLiteral("/request/") + m_sender + QLatin1Char('/') + token;
}

HotkeyService::Result PortalHotkeyService::registerHotKey(int id, quint32 modifiers,
                                                          quint32 virtualKey)
{
    if (!isAvailable())
        return Result::Unavailable;
    const QString trigger = portalTrigger(modifiers, virtualKey);
    if (trigger.isEmpty())
        return Result::NoKey;
    unregisterHotKey(id);
    Binding binding;
    binding.trigger = trigger;
    m_bindings.insert(id, binding);
    if (m_version > 0)
        start(id);
    return Result::Pending;
}

void PortalHotkeyService::start(int id)
{
    Binding &binding = m_bindings[id];
    binding.stage = Stage::Creating;
    binding.session.clear();
    binding.generation = ++m_generation;
    const QString token = nextToken();
    const QVariantMap options{
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("session_handle_token"), nextToken()},
        {QStringLiteral("shortcuts"), QVariant::fromValue(shortcutsOf(binding.trigger))}};
    call(QStringLiteral("CreateSession"), {options}, token, binding, id);
}

void PortalHotkeyService::onPortalStarted()
{
    // A portal that ended took its sessions along: bind everything again,
    // once it has said what it offers.
    m_requests.clear();
    for (Binding &binding : m_bindings) {
        binding.stage = Stage::Waiting;
        binding.session.clear();
    }
    m_version = -1;
    askVersion();
}

void PortalHotkeyService::call(const QString &method, const QVariantList &arguments,
                               const QString &token, const Binding &binding, int id)
{
    const QString path = requestPath(token);
    m_requests.insert(path, Request{id, binding.generation, binding.stage});
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, objectPath, shortcutsInterface, method);
    message.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, path](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (!reply.isError())
                    return; // the answer comes as the request's Response
                const auto it = m_requests.constFind(path);
                if (it == m_requests.cend())
                    return;
                const Request request = it.value();
                m_requests.erase(it);
                std::fprintf(stderr, "tavolin: the desktop's shortcut portal failed: %s\n",
                             qPrintable(reply.error().message()));
                const auto binding = m_bindings.constFind(request.id);
                if (binding != m_bindings.cend() && binding->generation == request.generation)
                    finish(request.id, Result::Refused);
            });
}

void PortalHotkeyService::onResponse(const QDBusMessage &message)
{
    const auto it = m_requests.constFind(message.path());
    if (it == m_requests.cend())
        return;
    const Request request = it.value();
    m_requests.erase(it);
    const QList<QVariant> arguments = message.arguments();
    const uint code = arguments.value(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.value(1));

    auto binding = m_bindings.find(request.id);
    const bool current = binding != m_bindings.end() && binding->generation == request.generation;
    if (request.stage == Stage::Creating) {
        const QString session = pathText(results.value(QStringLiteral("session_handle")));
        if (code == 0 && !current && !session.isEmpty()) {
            closeSession(session); // made for a registration taken back meanwhile
            return;
        }
        if (!current)
            return;
        if (code != 0 || session.isEmpty()) {
            finish(request.id, Result::Refused);
            return;
        }
        binding->session = session;
        // A portal that binds at creation (KDE Plasma 5.27) answers with the
        // shortcut; one that does not is asked to bind it now. BindShortcuts
        // is never sent to the first kind, which would open its settings.
        if (listsShortcut(results, binding->trigger))
            settle(request.id, code, results);
        else
            bind(request.id, session);
        return;
    }
    if (current)
        settle(request.id, code, results);
}

bool PortalHotkeyService::listsShortcut(const QVariantMap &results, const QString &trigger)
{
    const ShortcutList shortcuts =
        qdbus_cast<ShortcutList>(results.value(QStringLiteral("shortcuts")));
    for (const Shortcut &shortcut : shortcuts) {
        if (shortcut.id == shortcutId(trigger))
            return true;
    }
    return false;
}

void PortalHotkeyService::settle(int id, uint code, const QVariantMap &results)
{
    Binding &binding = m_bindings[id];
    bool bound = false;
    if (code == 0) {
        const ShortcutList shortcuts =
            qdbus_cast<ShortcutList>(results.value(QStringLiteral("shortcuts")));
        for (const Shortcut &shortcut : shortcuts) {
            // A desktop that says what triggers it and names nothing could
            // not bind it (the combination is another program's).
            const auto described =
                shortcut.properties.constFind(QStringLiteral("trigger_description"));
            bound = bound ||
                    (shortcut.id == shortcutId(binding.trigger) &&
                     (described == shortcut.properties.cend() || !described->toString().isEmpty()));
        }
    }
    if (bound) {
        binding.stage = Stage::Bound;
        Q_EMIT registrationFinished(id, Result::Registered);
    } else {
        finish(id, Result::Refused);
    }
}

void PortalHotkeyService::bind(int id, const QString &session)
{
    Binding &binding = m_bindings[id];
    binding.stage = Stage::Binding;
    const ShortcutList shortcuts = shortcutsOf(binding.trigger);
    const QString token = nextToken();
    const QVariantMap options{{QStringLiteral("handle_token"), token}};
    call(QStringLiteral("BindShortcuts"),
         {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(shortcuts), QString(),
          options},
         token, binding, id);
}

void PortalHotkeyService::finish(int id, Result result)
{
    // A refused registration holds nothing: its session goes.
    const Binding binding = m_bindings.take(id);
    if (!binding.session.isEmpty())
        closeSession(binding.session);
    Q_EMIT registrationFinished(id, result);
}

void PortalHotkeyService::closeSession(const QString &session)
{
    const QDBusMessage close =
        QDBusMessage::createMethodCall(service, session, sessionInterface, QStringLiteral("Close"));
    m_bus.asyncCall(close);
}

void PortalHotkeyService::unregisterHotKey(int id)
{
    const auto it = m_bindings.constFind(id);
    if (it == m_bindings.cend())
        return;
    const Binding binding = it.value();
    m_bindings.erase(it);
    // A session still being made is closed when its answer comes.
    if (!binding.session.isEmpty())
        closeSession(binding.session);
}

void PortalHotkeyService::onActivated(const QDBusMessage &message)
{
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 4)
        return;
    const QString session = pathText(arguments.at(0));
    const QString shortcut = arguments.at(1).toString();
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        if (it->stage == Stage::Bound && it->session == session &&
            shortcut == shortcutId(it->trigger)) {
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.at(3));
            setActivationToken(options.value(QStringLiteral("activation_token")).toString());
            Q_EMIT activated(it.key());
            return;
        }
    }
}
