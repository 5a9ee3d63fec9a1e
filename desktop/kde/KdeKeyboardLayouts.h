#pragma once

#include "KeyboardLayouts.h"

#include <QDBusConnection>

class QDBusMessage;
class QDBusPendingCall;

// The layouts of a KDE Plasma session, through the keyboard service on the
// session bus (org.kde.keyboard: KWin on Wayland, kded on X11). The list and
// the layout in force are read when the service is there (at the start, and
// when it comes), and again when it says the list changed; every change of
// layout is told by its signal. So what is asked is answered from what the
// service last told, never by waiting for it: a service that does not answer
// leaves the list unknown and delays nothing. The handle is the layout's
// index in the session's list, the name its description there ("Russian
// (phonetic)"); activating one asks the session to switch to it, as the
// layout indicator does.
class KdeKeyboardLayouts final : public KeyboardLayouts
{
    Q_OBJECT
public:
    explicit KdeKeyboardLayouts(const QDBusConnection &bus, QObject *parent = nullptr);

    // True once the service has told its list, until it leaves the bus.
    bool isAvailable() const override;
    QList<Entry> installedLayouts() override;
    quint32 currentLayout() override;
    // Asks the session to switch; false when the list has no such layout
    // (or is not known). A switch the service refuses has the list read
    // again.
    bool activate(quint32 handle) override;
    // The layout in force as the service last told it.
    quint32 lastKnownLayout() const { return m_current; }

    // How long an answer is waited for, in the background.
    static constexpr int CallTimeoutMs = 5000;

private Q_SLOTS:
    // QtDBus delivers signals to slots named by their signature.
    void onLayoutChanged(uint index, const QDBusMessage &signal);
    void onLayoutListChanged(const QDBusMessage &signal);

private:
    // Asks for the list and the layout in force; answers older than the
    // last question are dropped.
    void read();
    // The answers to one reading: the list, and the layout in force (an
    // error where the service did not say).
    void take(const QList<Entry> &entries, const QDBusMessage &current);
    void onServiceGone();
    void setList(const QList<Entry> &entries);
    void setCurrent(quint32 index);
    QDBusPendingCall ask(const QString &method, const QVariantList &arguments = {}) const;

    QDBusConnection m_bus;
    QString m_owner;        // the service's unique name, from its answers
    bool m_known = false;   // the list is the service's
    QList<Entry> m_entries; // the list as last told
    quint32 m_current = 0;  // as the service last told it
    quint64 m_reading = 0;  // the last question asked
};
