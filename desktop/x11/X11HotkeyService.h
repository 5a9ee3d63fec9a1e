#pragma once

#include "HotkeyService.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class WindowParking;
class X11Keyboard;

// Global hotkeys as passive key grabs on the root window, one for every
// combination of the lock keys (CapsLock, NumLock) so that they do not matter.
// The keys typed right after the hotkey belong to the window it opens: the
// press freezes the keyboard (a synchronous grab), the keyboard is taken
// until the window has the focus, and the server then hands the keys typed
// meanwhile to it, in order. Where nothing is opened, or the focus does not
// come, the keyboard is given back at once, or after a short while.
class X11HotkeyService final : public HotkeyService
{
    Q_OBJECT
public:
    explicit X11HotkeyService(X11Keyboard &keyboard, QObject *parent = nullptr);
    ~X11HotkeyService() override;

    bool isAvailable() const override;
    // The X atom of the name: an identity the whole server shares.
    int addAtom(const QString &name) override;
    void deleteAtom(int atom) override;
    // The key that the locked group gives the virtual key on its unshifted
    // level (else the first group that has it), grabbed again as the group
    // or the keymap changes: the combination is the key the user sees.
    Result registerHotKey(int id, quint32 modifiers, quint32 virtualKey) override;
    // The X keycode pressed, whatever the group.
    Result registerCapturedHotKey(int id, quint32 modifiers, quint32 virtualKey,
                                  quint32 nativeKey) override;
    void unregisterHotKey(int id) override;
    void activateWindow(QWidget *window) override;
    // Brought back through the parking and activated at the press, on the
    // press's own time.
    void setSummonWindow(QWidget *window) override;
    void setParking(WindowParking *parking) { m_parking = parking; }

private:
    struct Grab
    {
        quint32 virtualKey;
        quint16 xModifiers;
        quint8 nativeKey; // the key pressed for it, or 0: the key follows the group
        quint8 keycode;   // grabbed now, 0 when none is
    };
    quint8 keycodeFor(const Grab &grab) const;
    Result add(int id, Grab grab);
    Result grab(Grab &grab);
    void ungrab(const Grab &grab);
    void onKeyPressed(quint8 keycode, quint16 state);
    void regrabAll();
    void holdKeyboard();
    void releaseKeyboard();
    void releaseWhenFocused();
    void keepKeyboardFocused();
    void summonAtPress();
    void sendActivation(quint32 window);

    X11Keyboard &m_keyboard;
    QHash<int, QList<Grab>> m_grabs;
    bool m_holding = false;      // the keyboard is ours since the hotkey's press
    QPointer<QWidget> m_holdFor; // the window the held keys are for
    QTimer m_holdDeadline;
    QTimer m_holdCheck;         // looks at the server's focus while the keyboard is held
    QPointer<QWidget> m_summon; // mapped at the next press, see setSummonWindow
    WindowParking *m_parking = nullptr;
};
