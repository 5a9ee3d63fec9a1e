#include "QtTrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>

QtTrayIcon::QtTrayIcon(QObject *parent) : TrayIcon(parent) {}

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
        if (r == QSystemTrayIcon::Trigger)
            Q_EMIT clicked();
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
    if (isActive() != active)
        icon()->setVisible(active);
}

bool QtTrayIcon::isActive() const
{
    return m_icon && m_icon->isVisible();
}
