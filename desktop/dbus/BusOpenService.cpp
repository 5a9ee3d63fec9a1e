/*
 * Offers one callback as a method on the session bus. publish() exports the object and then claims
 * the name, undoing the first step if the second fails; an incoming Open() runs the callback, and
 * the destructor withdraws both only after a full success.
 */
#include "BusOpenService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>

#include <cstdio>

BusOpenService::BusOpenService(std::function<void()> open, QObject *parent)
    : QObject(parent), m_open(std::move(open))
{}

BusOpenService::~BusOpenService()
{
    if (!m_published)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QLatin1String(ObjectPath));
    bus.unregisterService(QLatin1String(ServiceName));
}

bool BusOpenService::publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr,
                     "tavolin: no session bus (%s): %s cannot be called to open the "
                     "window.\n",
                     qPrintable(bus.lastError().message()), ServiceName);
        return false;
    }
    // The object goes up before the name is claimed, so that whoever finds the name also finds the
    // object. Only slots marked Q_SCRIPTABLE are exported.
    if (!bus.registerObject(QLatin1String(ObjectPath), this,
                            QDBusConnection::ExportScriptableSlots)) {
        std::fprintf(stderr, "tavolin: cannot put %s on the session bus.\n", ObjectPath);
        return false;
    }
    // Another owner (an older copy under another lock folder, say) keeps the
    // name: the call then goes to it, and this copy says so once.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(QLatin1String(ServiceName),
                                         QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    // Without queueing, a taken name is refused at once instead of being granted later, when its
    // owner leaves.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(QLatin1String(ObjectPath));
        std::fprintf(stderr, "tavolin: the session-bus name %s is taken by another program.\n",
                     ServiceName);
        return false;
    }
    m_published = true;
    return true;
}

void BusOpenService::Open()
{
    // Calling an empty std::function would throw.
    if (m_open)
        m_open();
}
