#pragma once

#include "Clock.h"
#include "Dialogs.h"
#include "HotkeyService.h"
#include "KeyNames.h"
#include "KeyboardLayouts.h"
#include "Platform.h"
#include "Shell.h"
#include "ShowFrame.h"
#include "TrayIcon.h"
#include "WindowParking.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// Fakes of every desktop service. Each records what the program asked of it,
// and answers from what the test queued.

class FakeShell final : public Shell
{
public:
    struct Launch
    {
        QString file;
        QString params;
        ShowMode mode;
    };
    QList<Launch> launches;
    int beeps = 0;

    // Grows in step with launches, so owners[i] belongs to launches[i]. The pointers are not
    // tracked: once a widget is destroyed, its entry may only be compared, not dereferenced.
    QList<QWidget *> owners; // the owner given with each launch

    void open(const QString &file, const QString &params, ShowMode mode, QWidget *owner) override
    {
        launches.append({file, params, mode});
        owners.append(owner);
    }
    void beep() override { ++beeps; }
};

class FakeDialogs final : public Dialogs
{
public:
    struct Message
    {
        QString caption;
        QString text;
        Icon icon;
        QList<Button> buttons;
        // Holds the resolved choice: when the caller names no default, this is the first button,
        // or Ok for an empty list.
        Button defaultButton; // the one Enter presses
        QWidget *parent;
    };
    QList<Message> messages;
    QQueue<Button> answers; // empty: the default button is pressed
    QQueue<std::optional<QString>> fileAnswers;
    QQueue<std::optional<QString>> folderAnswers;
    struct FileRequest
    {
        QString title;
        QString filter;
        QString startDir;
        QWidget *parent;
    };
    QList<FileRequest> fileRequests;
    QStringList folderRequests;           // start folders
    QList<QWidget *> folderParents;       // the parent of each folder dialog
    QStringList execs;                    // objectName of each dialog run modally
    std::function<int(QDialog &)> onExec; // answers exec(); default: 0
    // After closeForSessionEnd(), as the real dialogs do: every box answers
    // its last button (still recorded), file and folder dialogs cancel.
    bool sessionEnded = false;

    Button message(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                   const QList<Button> &buttons, std::optional<Button> defaultButton) override;
    std::optional<QString> openFileName(QWidget *parent, const QString &title,
                                        const QString &filter, const QString &startDir) override;
    std::optional<QString> existingDirectory(QWidget *parent, const QString &startDir) override;
    int exec(QDialog &dialog) override;
    void closeForSessionEnd() override { sessionEnded = true; }
};

class FakeTrayIcon final : public TrayIcon
{
    Q_OBJECT
public:
    using TrayIcon::TrayIcon;
    QString toolTip;
    QMenu *menu = nullptr;
    bool active = false;
    int switches = 0;                   // how many times the state really changed
    std::function<void(bool)> onSwitch; // told of each real change

    void setIcon(const QIcon &) override {}
    void setToolTip(const QString &tip) override { toolTip = tip; }
    void setContextMenu(QMenu *m) override { menu = m; }
    // Repeating the present state changes nothing: from inactive, the calls true, true, false
    // leave switches at 2. The new state is stored before onSwitch runs, so the handler already
    // sees it through isActive().
    void setActive(bool a) override
    {
        if (a != active) {
            active = a;
            ++switches;
            if (onSwitch)
                onSwitch(a);
        }
    }
    bool isActive() const override { return active; }
    bool available = true; // a tray host is there
    bool isAvailable() override { return available; }
    // The field is updated before the signal, so a directly connected slot that asks isAvailable()
    // gets the new answer. Assigning available by hand changes the answer silently.
    void setAvailable(bool a)
    {
        if (a != available) {
            available = a;
            Q_EMIT availabilityChanged(a);
        }
    }
    // Emits whether or not the icon is active; a test that cares must check active first.
    void click() { Q_EMIT clicked(); }
};

class FakeHotkeyService final : public HotkeyService
{
    Q_OBJECT
public:
    using HotkeyService::HotkeyService;
    struct Call
    {
        QString what; // "register", "unregister", "addAtom", "deleteAtom"
        int id;
        quint32 modifiers;
        quint32 key;
        quint32 nativeKey = 0; // "register" of a combination pressed in the field
    };
    QList<Call> calls;
    bool available = true;
    Result nextResult = Result::Registered;
    int nextAtom = 0xC001;
    int activations = 0;
    // The token handed over for each activation (empty when none was).
    QStringList tokensAtActivation;

    bool isAvailable() const override { return available; }
    int addAtom(const QString &) override
    {
        calls.append({QStringLiteral("addAtom"), nextAtom, 0, 0});
        return nextAtom;
    }
    void deleteAtom(int atom) override { calls.append({QStringLiteral("deleteAtom"), atom, 0, 0}); }
    Result registerHotKey(int id, quint32 modifiers, quint32 key) override
    {
        calls.append({QStringLiteral("register"), id, modifiers, key});
        return available ? nextResult : Result::Unavailable;
    }
    Result registerCapturedHotKey(int id, quint32 modifiers, quint32 key,
                                  quint32 nativeKey) override
    {
        calls.append({QStringLiteral("register"), id, modifiers, key, nativeKey});
        return available ? nextResult : Result::Unavailable;
    }
    void unregisterHotKey(int id) override
    {
        calls.append({QStringLiteral("unregister"), id, 0, 0});
    }
    void activateWindow(QWidget *window) override;
    // The window the next press would put back at once, as last offered.
    QPointer<QWidget> summonWindow;
    void setSummonWindow(QWidget *window) override { summonWindow = window; }
    void press(int id) { Q_EMIT activated(id); }
};

class FakeKeyboardLayouts final : public KeyboardLayouts
{
    Q_OBJECT
public:
    using KeyboardLayouts::KeyboardLayouts;
    QList<Entry> layouts{{QStringLiteral("ENU"), 0, QStringLiteral("us")},
                         {QStringLiteral("RUS"), 1, QStringLiteral("ru")}};
    quint32 current = 0;
    bool available = true;
    bool refuse = false;
    QList<quint32> activations;

    bool isAvailable() const override { return available; }
    QList<Entry> installedLayouts() override { return layouts; }
    quint32 currentLayout() override { return current; }
    // A refused request is still recorded, but leaves current alone and emits nothing. Activating
    // the layout that is already current succeeds, also without a signal.
    bool activate(quint32 handle) override
    {
        activations.append(handle);
        if (refuse)
            return false;
        setCurrent(handle);
        return true;
    }
    // The user (or another program) switches the layout.
    void setCurrent(quint32 handle)
    {
        // The old handle is kept because the signal carries both, and current must already be new
        // when slots run. From 0, setCurrent(1) emits (0, 1); a second setCurrent(1) emits
        // nothing.
        const quint32 from = current;
        current = handle;
        if (from != handle)
            Q_EMIT layoutChanged(from, handle);
    }
};

class FakeKeyNames final : public KeyNames
{
public:
    QHash<int, QString> names;      // virtual key -> name for keys outside the fixed table
    QHash<quint32, int> nativeKeys; // native scan code -> virtual key
    // A key missing from the hash gives an empty name, and a missing scan code below gives 0.
    QString keyName(int vk) const override { return names.value(vk); }
    int virtualKeyOfNativeKey(quint32 code) const override { return nativeKeys.value(code); }
};

// A window manager that can park the window, when `available`: a parked
// window stays visible to Qt and is off the screen until it is unparked.
class FakeWindowParking final : public WindowParking
{
public:
    // A refusal leaves no trace in calls. There is one slot: parking a second window replaces the
    // first, which then no longer counts as parked.
    bool park(QWidget *window) override
    {
        if (!available || !window->isVisible())
            return false;
        calls.append(QStringLiteral("park"));
        parked = window;
        return true;
    }
    bool unpark(QWidget *window) override { return leave(window, QStringLiteral("unpark")); }
    bool release(QWidget *window) override { return leave(window, QStringLiteral("release")); }
    // The null test matters: with nothing parked, a null window would otherwise compare equal to
    // the empty pointer.
    bool isParked(const QWidget *window) const override { return window && parked == window; }
    bool isMoving(const QWidget *window) const override { return isParked(window); }
    void setRestoredElsewhere(std::function<void(QWidget *)> handler) override
    {
        // Only stored here; a test calls restoredElsewhere itself to play a window brought back
        // from outside.
        restoredElsewhere = std::move(handler);
    }

    bool available = false;
    QStringList calls;
    // Clears itself when the widget is destroyed, so a later widget at the same address is not
    // taken for the parked one.
    QPointer<QWidget> parked;
    std::function<void(QWidget *)> restoredElsewhere;

private:
    // Shared by unpark() and release(), which differ only in the logged word. A second call for
    // the same window returns false and logs nothing.
    bool leave(QWidget *window, const QString &call)
    {
        if (!isParked(window))
            return false;
        calls.append(call);
        parked = nullptr;
        return true;
    }
};

class FakeClock final : public Clock
{
public:
    // Time stands still until the test moves it, so intervals come out exact.
    qint64 now = 1'000'000;
    qint64 nowMs() const override { return now; }
};

struct FakePlatform
{
    FakeShell shell;
    FakeDialogs dialogs;
    FakeTrayIcon tray;
    FakeHotkeyService hotkeys;
    FakeKeyboardLayouts layouts;
    FakeKeyNames keyNames;
    FakeClock clock;

    FakeWindowParking parking;
    NullShowFrame showFrame;
    Platform bundle()
    {
        return Platform{shell,    dialogs, tray,    hotkeys,  layouts,
                        keyNames, clock,   parking, showFrame};
    }
};
