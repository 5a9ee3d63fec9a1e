#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

#include "xkb/KeymapSource.h"

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;

// What the X11 backends share: Qt's X connection, the XKB keymap read from
// the server, the locked group, and the events of both, seen in a native
// event filter (which never swallows an event: Qt keeps its own state).
class X11Keyboard : public QObject, public QAbstractNativeEventFilter, public KeymapSource
{
    Q_OBJECT
public:
    // `connection` must be the one Qt reads events from, or nothing arrives.
    explicit X11Keyboard(xcb_connection_t *connection, QObject *parent = nullptr);
    ~X11Keyboard() override;

    // False when the server has no XKB or the keymap could not be read.
    bool isValid() const { return m_keymap != nullptr; }
    xcb_connection_t *connection() const { return m_connection; }
    quint32 rootWindow() const { return m_root; }

    // The key that gives `keysym` in some group and level, the first group
    // and the lowest level preferred; 0 when no key gives it.
    quint8 keycodeForKeysym(quint32 keysym) const override;
    // The key whose unshifted level in `group` gives `keysym`; 0 when none.
    quint8 keycodeForKeysymInGroup(quint32 keysym, quint32 group) const;
    // The keysym of a key in a group at a level; 0 when there is none.
    quint32 keysymAt(quint8 keycode, quint32 group, quint32 level) const override;

    quint32 groupCount() const override;
    // The layout codes ("us", "ru" ...) of the groups and their variants
    // ("phonetic", or empty), in group order, from the server's rules names;
    // a group they do not name gets the keymap's name as its layout.
    struct GroupName
    {
        QString layout;
        QString variant;
    };
    QList<GroupName> groupNames() const;
    // The locked group as the last state notification told it.
    quint32 lockedGroup() const { return m_lockedGroup; }
    quint32 currentGroup() const override { return m_lockedGroup; }
    // Asks the server (one round trip).
    quint32 queryLockedGroup() const;
    bool lockGroup(quint32 group);

    // Server time of the last key press on the root window (a grabbed key).
    quint32 lastKeyPressTime() const { return m_lastKeyPressTime; }
    // True when a window manager announces itself on the root window. Read
    // once and again only after the announcement changed, so that showing a
    // window does not wait on the server.
    bool windowManagerRunning() const;
    // Atoms are the server's for its lifetime, so each is asked once.
    quint32 internAtom(const char *name) const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void rootKeyPressed(quint8 keycode, quint16 state);
    void groupChanged(quint32 from, quint32 to);
    // Emitted once after a burst of keymap changes, when the new one is read.
    void keymapChanged();
    // The input focus went to no window: no key reaches anyone, not even a
    // grab on the root, until a window or the root has it again.
    void focusLost();

private:
    void readKeymap();
    void scheduleKeymapReload();
    void watchRootProperties();

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    qint32 m_deviceId = -1;
    quint8 m_xkbFirstEvent = 0;
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
    quint32 m_lockedGroup = 0;
    quint32 m_lastKeyPressTime = 0;
    bool m_reloadPending = false;
    quint32 m_wmCheckAtom = 0;
    mutable bool m_wmKnown = false;
    mutable bool m_wmRunning = false;
    mutable QHash<quint32, quint8> m_keycodeCache;
    mutable QHash<QByteArray, quint32> m_atoms;
};
