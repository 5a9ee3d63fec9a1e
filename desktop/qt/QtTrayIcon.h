#pragma once

#include "TrayIcon.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QTimer>

class QMenu;
class QSystemTrayIcon;

// The tray icon through QSystemTrayIcon (StatusNotifierItem or XEmbed).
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

private:
    QSystemTrayIcon *icon();

    // Made when it is first shown: making it asks the session bus for a
    // StatusNotifier host, which a start with the window shown need not wait for.
    QSystemTrayIcon *m_icon = nullptr;
    QIcon m_picture;
    QString m_toolTip;
    QPointer<QMenu> m_menu;
    bool m_active = false;
    QElapsedTimer m_sinceClick; // since the last left click on the icon
    QTimer m_hideLater;         // takes the picture away once a double click is over
};
