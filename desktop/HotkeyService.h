#pragma once

#include <QObject>
#include <QString>

class QWidget;

// A system-wide key combination that reaches us whatever window has the focus.
// Keys are Windows virtual-key codes, modifiers the Windows MOD_* bits.
class HotkeyService : public QObject
{
    Q_OBJECT
public:
    enum Modifier : quint32 { ModAlt = 1, ModControl = 2, ModShift = 4, ModWin = 8 };
    // Refused: another client holds the combination. NoKey: the key code is 0
    // or this keyboard has no such key. Pending: the desktop answers later,
    // through registrationFinished.
    enum class Result { Registered, Refused, NoKey, Unavailable, Pending };
    Q_ENUM(Result)

    using QObject::QObject;
    ~HotkeyService() override = default;

    virtual bool isAvailable() const = 0;
    // Registration identity (the "atom" of the name); 0 when unavailable.
    virtual int addAtom(const QString &name) = 0;
    virtual void deleteAtom(int atom) = 0;
    // The key is the one that gives `virtualKey` in the layout in force, and
    // follows the layout where the window system needs it to.
    virtual Result registerHotKey(int id, quint32 modifiers, quint32 virtualKey) = 0;
    // A combination as the user pressed it: `nativeKey` is the window system's
    // own code of that key (QKeyEvent::nativeScanCode), which is grabbed
    // whatever the layout then says. Where keys cannot be named so, or with
    // a code of 0, the virtual key is used.
    virtual Result registerCapturedHotKey(int id, quint32 modifiers, quint32 virtualKey,
                                          quint32 nativeKey)
    {
        Q_UNUSED(nativeKey);
        return registerHotKey(id, modifiers, virtualKey);
    }
    virtual void unregisterHotKey(int id) = 0;

    // Brings a window to the front and gives it the focus, using the time of
    // the last hotkey press where the window system needs one. By default the
    // toolkit's raise and activation, which Wayland compositors carry out
    // through xdg-activation (with the token handed over, if any); there a
    // window that is on the screen but not active is mapped anew.
    virtual void activateWindow(QWidget *window);
    // The parked window that the next hotkey press brings back (nullptr:
    // none). Where the window system allows, the press itself unparks and
    // activates it, before the program hears of the press, so that the window
    // is on the screen as soon as it would be for the simplest of programs;
    // the program's own show follows and finds it on its way back. By default
    // nothing is done at the press.
    virtual void setSummonWindow(QWidget *window) { Q_UNUSED(window); }

    // The token the desktop or a caller handed over with the latest request to
    // open (the portal's Activated, the bus's Activate), kept for the next
    // activateWindow(), which uses it once; empty when there is none.
    void setActivationToken(const QString &token) { m_activationToken = token; }
    QString activationToken() const { return m_activationToken; }

Q_SIGNALS:
    void activated(int id);
    // A registration's new outcome: the answer to one that was Pending, or a
    // registered key lost (or got back) when the keyboard changed under it.
    void registrationFinished(int id, HotkeyService::Result result);

private:
    QString m_activationToken;
};
