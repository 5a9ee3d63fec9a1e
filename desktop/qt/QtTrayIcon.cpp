#include "QtTrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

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

void QtTrayIcon::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    m_hideLater.stop();
    if (active) {
        icon()->setVisible(true);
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
