#pragma once

#include "xkb/KeymapSource.h"

#include <QHash>
#include <QObject>

#include <functional>

class QSocketNotifier;
struct wl_display;
struct wl_keyboard;
struct wl_registry;
struct wl_seat;
struct xkb_context;
struct xkb_keymap;

// The compositor's keymap, as it sends it to every keyboard of a client: a
// connection of our own to the compositor, with a seat's keyboard and no
// surface, so nothing of the toolkit's is touched. A new keymap (other
// layouts, say) replaces the old one as it arrives. The group in force is
// the compositor's to tell; `group` asks whoever knows it.
class WaylandKeymap final : public QObject, public KeymapSource
{
    Q_OBJECT
public:
    explicit WaylandKeymap(std::function<quint32()> group, QObject *parent = nullptr);
    ~WaylandKeymap() override;

    bool isValid() const { return m_keymap != nullptr; }

    quint8 keycodeForKeysym(quint32 keysym) const override;
    quint32 keysymAt(quint8 keycode, quint32 group, quint32 level) const override;
    quint32 groupCount() const override;
    quint32 currentGroup() const override;

    // Called by the protocol's listeners.
    void onGlobal(wl_registry *registry, quint32 name, const char *interface);
    void onCapabilities(quint32 capabilities);
    void onKeymap(quint32 format, int fd, quint32 size);

private:
    void dispatch();

    std::function<quint32()> m_group;
    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    wl_keyboard *m_keyboard = nullptr;
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    mutable QHash<quint32, quint8> m_keycodeCache;
};
