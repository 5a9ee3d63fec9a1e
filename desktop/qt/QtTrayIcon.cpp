#include "QtTrayIcon.h"

#include <QSystemTrayIcon>

QtTrayIcon::QtTrayIcon(QObject *parent) : TrayIcon(parent), m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // A double click has already delivered its first click as Trigger;
        // the middle button does nothing; the menu is opened by Qt itself.
        if (r == QSystemTrayIcon::Trigger)
            Q_EMIT clicked();
    });
}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::setIcon(const QIcon &icon) { m_icon->setIcon(icon); }
void QtTrayIcon::setToolTip(const QString &tip) { m_icon->setToolTip(tip); }
void QtTrayIcon::setContextMenu(QMenu *menu) { m_icon->setContextMenu(menu); }

void QtTrayIcon::setActive(bool active)
{
    if (m_icon->isVisible() != active)
        m_icon->setVisible(active);
}

bool QtTrayIcon::isActive() const { return m_icon->isVisible(); }
