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
// A tray host is a StatusNotifier host on the session bus (watched here) or
// an XEmbed tray (watched by the X11 backend). Whether one is there is a fact
// kept from the news; nothing here waits for the bus.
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
    bool isAvailabilityKnown() const override { return !m_firstAnswerAwaited; }

    // An XEmbed tray host runs now, or no longer.
    void setEmbedHostPresent(bool present);

private Q_SLOTS:
    void statusNotifierHostRegistered();
    void statusNotifierHostUnregistered();

private:
    QSystemTrayIcon *icon();
    void watchStatusNotifierHosts();
    // Asks the StatusNotifier watcher whether a host is registered; the
    // answer comes later.
    void readStatusNotifierHost();
    void statusNotifierAnswer(bool answered, bool host);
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
    bool m_embedHost = false;
    bool m_watchingHosts = false;
    bool m_statusNotifierHost = false;
    // The watcher's first answer is awaited: until then a host is presumed,
    // and the news corrects it.
    bool m_firstAnswerAwaited = true;
    // A watcher is on the bus but does not answer: Qt's own icon would ask
    // it and wait, so no icon is made and no tray counts as there.
    bool m_watcherStalled = false;
    quint64 m_query = 0; // the latest question asked; older answers are stale
    bool m_lastAvailable = true;
};
