#pragma once

#include "KeyboardLayouts.h"

#include <QDBusConnection>

#include <optional>

// The layouts of a KDE Plasma session, through the keyboard service on the
// session bus (org.kde.keyboard: KWin on Wayland, kded on X11). The handle is
// the layout's index in the session's list, the name its description there
// ("Russian (phonetic)"); activating one switches the
// session to it, as the layout indicator does.
class KdeKeyboardLayouts final : public KeyboardLayouts
{
    Q_OBJECT
public:
    explicit KdeKeyboardLayouts(const QDBusConnection &bus, QObject *parent = nullptr);

    // True when the session bus has KDE's keyboard service.
    static bool isPresent(const QDBusConnection &bus);

    bool isAvailable() const override;
    QList<Entry> installedLayouts() override;
    quint32 currentLayout() override;
    bool activate(quint32 handle) override;
    // The layout in force as the service last told it, without asking.
    quint32 lastKnownLayout() const { return m_current; }

private Q_SLOTS:
    // QtDBus delivers signals to slots named by their signature.
    void onLayoutChanged(uint index);
    void onLayoutListChanged();

private:
    QDBusConnection m_bus;
    quint32 m_current = 0;                 // as the service's signals last told it
    std::optional<QList<Entry>> m_entries; // the list as last read
};
