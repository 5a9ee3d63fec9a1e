#pragma once

#include "TrayIcon.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QMenu;
class QSystemTrayIcon;

// The tray icon through QSystemTrayIcon (StatusNotifierItem or XEmbed).
// A tray host is a StatusNotifier host on the session bus (watched here) or
// what the embed probe finds (an XEmbed tray, watched by the X11 backend).
class QtTrayIcon final : public TrayIcon
{
    Q_OBJECT
public:
    explicit QtTrayIcon(QObject *parent = nullptr);
    ~QtTrayIcon() override;

    void setIcon(const QIcon &icon) override;
    void setToolTip(const QString &tip) override;
    void setContextMenu(QMenu *menu) override;
    void setActive(bool active) override;
    bool isActive() const override;
    bool isAvailable() override;

    // Tells whether an XEmbed tray host runs now.
    void setEmbedHostProbe(std::function<bool()> probe) { m_embedProbe = std::move(probe); }
    // An XEmbed tray host has started.
    void embedHostAppeared();

private Q_SLOTS:
    void statusNotifierHostRegistered();
    void statusNotifierHostUnregistered();

private:
    QSystemTrayIcon *icon();
    void watchStatusNotifierHosts();
    void readStatusNotifierHost();
    void availabilityMayHaveChanged();
    void showIcon();

    // Made when it is first shown: making it asks the session bus for a
    // StatusNotifier host, which a start with the window shown need not wait for.
    QSystemTrayIcon *m_icon = nullptr;
    QIcon m_picture;
    QString m_toolTip;
    QPointer<QMenu> m_menu;
    bool m_active = false;
    QElapsedTimer m_sinceClick; // since the last left click on the icon
    QTimer m_hideLater;         // takes the picture away once a double click is over
    std::function<bool()> m_embedProbe;
    bool m_watchingHosts = false;
    bool m_statusNotifierHost = false;
    bool m_lastAvailable = false;
};
