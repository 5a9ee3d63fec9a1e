#pragma once

#include "TrayIcon.h"

#include <QElapsedTimer>
#include <QTimer>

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
    QSystemTrayIcon *m_icon;
    bool m_active = false;
    QElapsedTimer m_sinceClick; // since the last left click on the icon
    QTimer m_hideLater;         // takes the picture away once a double click is over
};
