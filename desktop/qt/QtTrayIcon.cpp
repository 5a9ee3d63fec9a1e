#include "QtTrayIcon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

const QString &watcherService()
{
    static const QString name = QStringLiteral("org.kde.StatusNotifierWatcher");
    return name;
}

const QString &watcherPath()
{
    static const QString path = QStringLiteral("/StatusNotifierWatcher");
    return path;
}

} // namespace

QtTrayIcon::QtTrayIcon(QObject *parent) : TrayIcon(parent)
{
    m_hideLater.setSingleShot(true);
    connect(&m_hideLater, &QTimer::timeout, this, [this] {
        if (m_icon)
            m_icon->setVisible(false);
    });
}

QtTrayIcon::~QtTrayIcon() = default;

QSystemTrayIcon *QtTrayIcon::icon()
{
    if (m_icon)
        return m_icon;
    m_icon = new QSystemTrayIcon(m_picture, this);
    m_icon->setToolTip(m_toolTip);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // A double click has already delivered its first click as Trigger;
        // the middle button does nothing; the menu is opened by Qt itself.
        if (r == QSystemTrayIcon::Trigger) {
            m_sinceClick.start();
            Q_EMIT clicked();
        }
    });
    return m_icon;
}

void QtTrayIcon::setIcon(const QIcon &icon)
{
    m_picture = icon;
    if (m_icon)
        m_icon->setIcon(icon);
}

void QtTrayIcon::setToolTip(const QString &tip)
{
    m_toolTip = tip;
    if (m_icon)
        m_icon->setToolTip(tip);
}

void QtTrayIcon::setContextMenu(QMenu *menu)
{
    m_menu = menu;
    if (m_icon)
        m_icon->setContextMenu(menu);
}

void QtTrayIcon::showIcon()
{
    // Qt decides between a StatusNotifier item and an XEmbed icon once, when
    // the first icon is made: an icon made before a StatusNotifier host is
    // there would never reach one. So the icon waits for a host, and for the
    // watcher's answer (Qt asks the watcher itself, and waits for it).
    if (!m_icon && (!isAvailable() || m_firstAnswerAwaited))
        return;
    icon()->setVisible(true);
}

void QtTrayIcon::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    m_hideLater.stop();
    if (active) {
        showIcon();
        return;
    }
    // The first click of a double click opens the window, which takes the
    // icon away. The second press would then land on the empty tray, which
    // takes the focus, and the window would hide again. So the picture stays
    // for the rest of the double-click time: the second press is the icon's
    // double click, which does nothing.
    const qint64 left =
        m_sinceClick.isValid() ? QApplication::doubleClickInterval() - m_sinceClick.elapsed() : 0;
    if (left > 0)
        m_hideLater.start(int(left));
    else if (m_icon)
        m_icon->setVisible(false);
}

bool QtTrayIcon::isActive() const
{
    return m_active;
}

bool QtTrayIcon::isAvailable()
{
    watchStatusNotifierHosts();
    if (m_watcherStalled)
        m_lastAvailable = false;
    else
        m_lastAvailable = m_firstAnswerAwaited || m_statusNotifierHost || m_embedHost;
    return m_lastAvailable;
}

void QtTrayIcon::setEmbedHostPresent(bool present)
{
    m_embedHost = present;
    // Until someone asks, nobody needs to be told.
    if (m_watchingHosts)
        availabilityMayHaveChanged();
}

void QtTrayIcon::statusNotifierHostRegistered()
{
    ++m_query; // newer than any answer still on its way
    statusNotifierAnswer(true, true);
}

void QtTrayIcon::statusNotifierHostUnregistered()
{
    readStatusNotifierHost();
}

void QtTrayIcon::availabilityMayHaveChanged()
{
    const bool was = m_lastAvailable;
    const bool now = isAvailable();
    if (now && m_active)
        showIcon();
    if (now != was)
        Q_EMIT availabilityChanged(now);
}

void QtTrayIcon::watchStatusNotifierHosts()
{
    if (m_watchingHosts)
        return;
    m_watchingHosts = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The watcher may come and go with the panel; its hosts tell it when
    // they register, and it tells us.
    auto *owners = new QDBusServiceWatcher(watcherService(), bus,
                                           QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &QtTrayIcon::readStatusNotifierHost);
    bus.connect(watcherService(), watcherPath(), watcherService(),
                QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(statusNotifierHostRegistered()));
    bus.connect(watcherService(), watcherPath(), watcherService(),
                QStringLiteral("StatusNotifierHostUnregistered"), this,
                SLOT(statusNotifierHostUnregistered()));
    readStatusNotifierHost();
}

void QtTrayIcon::readStatusNotifierHost()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        statusNotifierAnswer(true, false);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService(), watcherPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << watcherService() << QStringLiteral("IsStatusNotifierHostRegistered");
    // No watcher on the bus answers at once (an error); one that does not
    // answer within a second counts as stalled.
    const quint64 query = ++m_query;
    auto *call = new QDBusPendingCallWatcher(bus.asyncCall(get, 1000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, query](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                if (query != m_query)
                    return;
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                if (reply.isError()) {
                    const bool stalled = reply.error().type() == QDBusError::Timeout ||
                                         reply.error().type() == QDBusError::NoReply;
                    statusNotifierAnswer(!stalled, false);
                    return;
                }
                statusNotifierAnswer(true, reply.value().variant().toBool());
            });
}

void QtTrayIcon::statusNotifierAnswer(bool answered, bool host)
{
    const bool first = m_firstAnswerAwaited;
    m_firstAnswerAwaited = false;
    m_watcherStalled = !answered;
    m_statusNotifierHost = host;
    availabilityMayHaveChanged();
    if (first)
        Q_EMIT availabilitySettled();
}
