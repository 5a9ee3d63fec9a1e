#include "BusOpenService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusError>

#include <cstdio>

// The standard interface of a desktop application on the bus, which desktops
// and launchers call to bring an application to the front.
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(BusOpenService *service)
        : QDBusAbstractAdaptor(service), m_service(service)
    {}

public Q_SLOTS:
    void Activate(const QVariantMap &platformData) { m_service->activate(platformData); }

private:
    BusOpenService *m_service;
};

namespace {

// By its address, without the guid of the bus that was there at the start
// (a bus started again has a new one, and libdbus refuses a server whose
// guid differs from the address's).
QDBusConnection connectToSessionBus(const QString &name)
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    QStringList addresses = address.split(QLatin1Char(';'));
    for (QString &one : addresses) {
        QStringList parts = one.split(QLatin1Char(','));
        parts.removeIf([](const QString &part) { return part.startsWith(QLatin1String("guid=")); });
        one = parts.join(QLatin1Char(','));
    }
    return QDBusConnection::connectToBus(addresses.join(QLatin1Char(';')), name);
}

} // namespace

BusOpenService::BusOpenService(QObject *parent)
    : QObject(parent), m_connectionName(QStringLiteral("tavolin-open"))
{
    new ApplicationAdaptor(this);
    // Only while the bus is away: a session bus that is back is found within
    // a second.
    m_retry.setInterval(1000);
    connect(&m_retry, &QTimer::timeout, this, &BusOpenService::retry);
}

BusOpenService::~BusOpenService()
{
    QDBusConnection bus(m_connectionName);
    if (m_published) {
        bus.unregisterObject(QLatin1String(ObjectPath));
        bus.unregisterService(QLatin1String(ServiceName));
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool BusOpenService::publish()
{
    QDBusConnection bus = connectToSessionBus(m_connectionName);
    if (!bus.isConnected()) {
        std::fprintf(stderr,
                     "tavolin: no session bus (%s): %s cannot be called to open the "
                     "window.\n",
                     qPrintable(bus.lastError().message()), ServiceName);
        // A bus named in the environment may be on its way.
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            QDBusConnection::disconnectFromBus(m_connectionName);
            m_retry.start();
        }
        return false;
    }
    return publishOn(bus);
}

bool BusOpenService::publishOn(QDBusConnection bus)
{
    // The bus daemon's end: the connection is dead for good, and a new one
    // is tried until the bus is back.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                SLOT(onDisconnected()));
    if (!bus.registerObject(QLatin1String(ObjectPath), this,
                            QDBusConnection::ExportScriptableSlots |
                                QDBusConnection::ExportAdaptors)) {
        std::fprintf(stderr, "tavolin: cannot put %s on the session bus.\n", ObjectPath);
        return false;
    }
    // Another owner (an older copy under another lock folder, say) keeps the
    // name: the call then goes to it, and this copy says so once.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(QLatin1String(ServiceName),
                                         QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(QLatin1String(ObjectPath));
        std::fprintf(stderr, "tavolin: the session-bus name %s is taken by another program.\n",
                     ServiceName);
        return false;
    }
    m_published = true;
    return true;
}

void BusOpenService::onDisconnected()
{
    m_published = false;
    // Left to its slot's return: the connection is still in use here.
    QMetaObject::invokeMethod(
        this, [this] { QDBusConnection::disconnectFromBus(m_connectionName); },
        Qt::QueuedConnection);
    m_retry.start();
}

void BusOpenService::retry()
{
    QDBusConnection bus = connectToSessionBus(m_connectionName);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(m_connectionName);
        return;
    }
    m_retry.stop();
    publishOn(bus);
}

void BusOpenService::Open()
{
    Q_EMIT openRequested(QString());
}

void BusOpenService::activate(const QVariantMap &platformData)
{
    QString token = platformData.value(QStringLiteral("activation-token")).toString();
    if (token.isEmpty())
        token = platformData.value(QStringLiteral("desktop-startup-id")).toString();
    Q_EMIT openRequested(token);
}

#include "BusOpenService.moc"
