// The X11 hotkey backend against a private X server: real grabs, real key
// presses sent with XTest, another client holding a combination.
#include "KeyNames.h"
#include "KeyboardLayouts.h"
#include "RealPlatform.h"
#include "VirtualKeys.h"
#include "XSession.h"
#include "x11/X11HotkeyService.h"
#include "x11/X11Keyboard.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>

namespace {

// Another X client: it holds grabs of its own and types on the keyboard.
class OtherClient
{
public:
    // With no display name xcb reads DISPLAY. A connection of its own makes this a separate client
    // to the server, so its grabs can collide with those made on Qt's connection.
    OtherClient() : c(xcb_connect(nullptr, nullptr))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    ~OtherClient() { xcb_disconnect(c); }

    // True when the server granted the grab.
    bool grab(quint8 keycode, quint16 modifiers)
    {
        // The checked request waits for the server's answer, so a combination held by another
        // client comes back here as an error, and null means the grab was granted. The error is
        // the caller's to free.
        xcb_generic_error_t *e =
            xcb_request_check(c, xcb_grab_key_checked(c, 1, root, modifiers, keycode,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(e);
        return e == nullptr;
    }
    // Only a grab with exactly this keycode and modifier mask is released, so each lock variant
    // needs its own call. The sync makes sure the server has let go before a request on Qt's
    // connection asks for the same keys.
    void ungrab(quint8 keycode, quint16 modifiers)
    {
        xcb_ungrab_key(c, keycode, root, modifiers);
        xcb_aux_sync();
    }
    // Presses the keys in order and releases them in reverse.
    void type(const QList<quint8> &keys)
    {
        // Modifiers go first in `keys`, so they are already down when the main key arrives:
        // {control, alt, q} is pressed in that order and released as q, alt, control.
        for (quint8 k : keys)
            xcb_test_fake_input(c, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, root, 0, 0, 0);
        for (auto it = keys.crbegin(); it != keys.crend(); ++it)
            xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_aux_sync();
    }
    xcb_window_t createWindow()
    {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // The server refuses the focus to a window that is not viewable, so the window has to be
        // mapped before focus() is called on it.
        xcb_map_window(c, w);
        xcb_aux_sync();
        return w;
    }
    void focus(xcb_window_t w)
    {
        // XCB_CURRENT_TIME stamps the change with the server's own time. A later focus request
        // that carries an older time is then ignored, which
        // activateWindowTakesTheFocusBackAfterAPress depends on.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
        xcb_aux_sync();
    }
    xcb_window_t inputFocus()
    {
        xcb_get_input_focus_reply_t *r =
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        // A failed request reads as 0, which matches no window.
        const xcb_window_t w = r ? r->focus : 0;
        std::free(r);
        return w;
    }

    xcb_connection_t *c;
    xcb_window_t root = 0;

private:
    // The reply itself is of no interest: it comes only after the server has handled everything
    // sent earlier on this connection. It says nothing about what Qt's connection has read by
    // then.
    void xcb_aux_sync()
    {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
};

xcb_connection_t *qtConnection()
{
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

} // namespace

// The slots run in the order they are declared and share one backend, one id and the marker. Each
// test that registers `atom` unregisters it before it ends, so that the next can use the id again.
class TestX11Hotkey : public QObject
{
    Q_OBJECT
    X11Keyboard *keyboard = nullptr;
    X11HotkeyService *hotkeys = nullptr;
    OtherClient *other = nullptr;
    int atom = 0;
    quint8 control = 0, alt = 0, shift = 0, super = 0, capsLock = 0;

    // Looked up anew on each call, because the last test changes the keymap and expects another
    // keycode for the same keysym. 0 means that no key has it.
    quint8 key(quint32 keysym) const { return keyboard->keycodeForKeysym(keysym); }

    // Types `keys`, then a marker hotkey (F12) that is always registered: once
    // the marker arrives, every activation the first keys caused has too.
    QList<int> activationsFor(const QList<quint8> &keys)
    {
        // The spy has to exist before the keys are typed. Argument 0 of the signal is the id given
        // to registerHotKey.
        QSignalSpy spy(hotkeys, &HotkeyService::activated);
        other->type(keys);
        other->type({key(XKB_KEY_F12)});
        const int marker = 0x7777;
        // On a timeout QTRY_VERIFY executes a plain return, which does not compile in a function
        // that returns a list, hence the lambda. A timeout marks the test as failed but goes on
        // below with the ids received so far.
        [&] { QTRY_VERIFY(!spy.isEmpty() && spy.last().at(0).toInt() == marker); }();
        QList<int> ids;
        for (const QList<QVariant> &args : spy)
            ids.append(args.at(0).toInt());
        // Arrivals of atom, 0x7777 give {atom}; the marker alone gives an empty list.
        ids.removeAll(marker);
        return ids;
    }

private Q_SLOTS:
    void initTestCase()
    {
        keyboard = new X11Keyboard(qtConnection(), this);
        QVERIFY(keyboard->isValid());
        // X events reach the keyboard object through Qt's native event filter, so it goes in
        // before the first key is typed.
        qApp->installNativeEventFilter(keyboard);
        hotkeys = new X11HotkeyService(*keyboard, this);
        other = new OtherClient;
        control = key(XKB_KEY_Control_L);
        alt = key(XKB_KEY_Alt_L);
        shift = key(XKB_KEY_Shift_L);
        super = key(XKB_KEY_Super_L);
        capsLock = key(XKB_KEY_Caps_Lock);
        QVERIFY(control && alt && shift && super && capsLock);
        atom = hotkeys->addAtom(QStringLiteral("6F1C2A9E-3B47-4D8A-9E21-7C5B0D3F8A64"));
        QVERIFY(atom != 0);
        // F1 + 11 is F12. It has no modifiers, yet it has to fire with CapsLock on as well, since
        // activationsFor is also used in that state.
        QCOMPARE(hotkeys->registerHotKey(0x7777, 0, VirtualKey::F1 + 11),
                 HotkeyService::Result::Registered);
    }
    void cleanupTestCase()
    {
        // Not a QObject with a parent, so it is deleted by hand; closing its connection also drops
        // the grabs and windows it still has.
        delete other;
        qApp->removeNativeEventFilter(keyboard);
    }

    // With an X server the real bundle has the X11 services, and says nothing.
    void realPlatformChoosesTheX11Services()
    {
        RealPlatform platform;
        Platform p = platform.bundle();
        QVERIFY(p.hotkeys.isAvailable());
        QVERIFY(p.layouts.isAvailable());
        QVERIFY(!p.layouts.installedLayouts().isEmpty());
        QCOMPARE(p.keyNames.keyName(VirtualKey::Oem1), QStringLiteral(";"));
    }

    void atomIsTheSameForTheSameName()
    {
        // initTestCase has already added this name, so a second call must return the same id and
        // not a new one.
        QCOMPARE(hotkeys->addAtom(QStringLiteral("6F1C2A9E-3B47-4D8A-9E21-7C5B0D3F8A64")), atom);
    }

    // `modifiers` and `vk` are what the service is asked for, `keysym` finds the key that is
    // really pressed. A row passes only when both lead to the same keycode.
    void pressedCombinationActivates_data()
    {
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<int>("vk");
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<bool>("capsLockOn");
        const quint32 ctrlAlt = HotKeyModifier::Control | HotKeyModifier::Alt;
        QTest::newRow("Ctrl+Alt+Q") << ctrlAlt << int('Q') << quint32(XKB_KEY_q) << false;
        QTest::newRow("Ctrl+Alt+Q with CapsLock on")
            << ctrlAlt << int('Q') << quint32(XKB_KEY_q) << true;
        QTest::newRow("Shift+Ctrl+F5") << quint32(HotKeyModifier::Shift | HotKeyModifier::Control)
                                       << VirtualKey::F1 + 4 << quint32(XKB_KEY_F5) << false;
        QTest::newRow("Win+Space")
            << quint32(HotKeyModifier::Win) << VirtualKey::Space << quint32(XKB_KEY_space) << false;
        QTest::newRow("Alt+;") << quint32(HotKeyModifier::Alt) << VirtualKey::Oem1
                               << quint32(XKB_KEY_semicolon) << false;
        // Numpad0 + 7 has to lead to the key that carries KP_7, not to the 7 in the digit row.
        QTest::newRow("Ctrl+keypad 7") << quint32(HotKeyModifier::Control)
                                       << VirtualKey::Numpad0 + 7 << quint32(XKB_KEY_KP_7) << false;
    }
    void pressedCombinationActivates()
    {
        QFETCH(quint32, modifiers);
        QFETCH(int, vk);
        QFETCH(quint32, keysym);
        QFETCH(bool, capsLockOn);
        QCOMPARE(hotkeys->registerHotKey(atom, modifiers, quint32(vk)),
                 HotkeyService::Result::Registered);
        const quint8 main = key(keysym);
        // The order matters to mid(1) below, which drops the first modifier: Ctrl+Alt+Q gives
        // {control, alt} and is then typed as Alt+Q, while Win+Space becomes a bare Space.
        QList<quint8> combo;
        if (modifiers & HotKeyModifier::Shift)
            combo << shift;
        if (modifiers & HotKeyModifier::Control)
            combo << control;
        if (modifiers & HotKeyModifier::Alt)
            combo << alt;
        if (modifiers & HotKeyModifier::Win)
            combo << super;
        // One tap turns the lock on and it stays on for both runs; the second tap below turns it
        // off again for the rows that follow.
        if (capsLockOn)
            other->type({capsLock});
        const QList<int> withAll = activationsFor(combo + QList<quint8>{main});
        // One modifier short is another combination.
        const QList<int> oneShort = activationsFor(combo.mid(1) + QList<quint8>{main});
        if (capsLockOn)
            other->type({capsLock});
        hotkeys->unregisterHotKey(atom);
        const QList<int> afterUnregister = activationsFor(combo + QList<quint8>{main});

        // The results are compared only now because a failing QCOMPARE leaves the slot at once,
        // and would leave the hotkey registered and CapsLock on for the next row.
        QCOMPARE(withAll, QList<int>{atom});
        QCOMPARE(oneShort, QList<int>{});
        QCOMPARE(afterUnregister, QList<int>{});
    }

    void combinationHeldByAnotherClientIsRefusedWhole()
    {
        const quint8 w = key(XKB_KEY_w);
        const quint16 ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        // The other client holds only the plain variant; our CapsLock and
        // NumLock variants would be granted, and must not stay.
        QVERIFY(other->grab(w, ctrlAlt));
        QCOMPARE(hotkeys->registerHotKey(atom, HotKeyModifier::Control | HotKeyModifier::Alt, 'W'),
                 HotkeyService::Result::Refused);
        // The server grants a key and mask to one client at a time, so a grab that succeeds here
        // proves that the service does not hold this variant.
        QVERIFY2(other->grab(w, ctrlAlt | XCB_MOD_MASK_LOCK), "the CapsLock variant was kept");
        QVERIFY2(other->grab(w, ctrlAlt | XCB_MOD_MASK_2), "the NumLock variant was kept");
        // All three go, because the registration below needs the lock variants as well as the
        // plain combination.
        other->ungrab(w, ctrlAlt);
        other->ungrab(w, ctrlAlt | XCB_MOD_MASK_LOCK);
        other->ungrab(w, ctrlAlt | XCB_MOD_MASK_2);
        // Free again: ours now.
        QCOMPARE(hotkeys->registerHotKey(atom, HotKeyModifier::Control | HotKeyModifier::Alt, 'W'),
                 HotkeyService::Result::Registered);
        // The reverse proof: a refusal shows that the service now holds the plain combination.
        QVERIFY(!other->grab(w, ctrlAlt));
        hotkeys->unregisterHotKey(atom);
        QVERIFY(other->grab(w, ctrlAlt));
        other->ungrab(w, ctrlAlt);
    }

    void keysThatDoNotExistAreNotGrabbed_data()
    {
        QTest::addColumn<quint32>("vk");
        QTest::newRow("no key") << 0u;
        // Cut to its low byte, 0x141 would be 0x41, the code of 'A', and Ctrl+A would be grabbed
        // instead of refused.
        QTest::newRow("outside the byte") << 0x141u;
        QTest::newRow("no keysym for it") << 0xE9u;
    }
    void keysThatDoNotExistAreNotGrabbed()
    {
        QFETCH(quint32, vk);
        QCOMPARE(hotkeys->registerHotKey(atom, HotKeyModifier::Control, vk),
                 HotkeyService::Result::NoKey);
        hotkeys->unregisterHotKey(atom); // nothing registered: no harm
    }

    // The user works in another program, which took the focus after anything
    // Qt saw; the hotkey press is newer still, and its time wins the focus back.
    void activateWindowTakesTheFocusBackAfterAPress()
    {
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const xcb_window_t theirs = other->createWindow();
        QCOMPARE(hotkeys->registerHotKey(atom, HotKeyModifier::Alt, VirtualKey::F1 + 8),
                 HotkeyService::Result::Registered);
        // From the second round on there is an earlier press to confuse things: its time is older
        // than the other client's latest focus change, so only the time of the new press will do.
        for (int round = 0; round < 3; ++round) {
            other->focus(theirs);
            // Without this check a focus left on our window by the round before could pass for a
            // success below.
            QCOMPARE(other->inputFocus(), theirs);
            QCOMPARE(activationsFor({alt, key(XKB_KEY_F9)}), QList<int>{atom});
            hotkeys->activateWindow(&window);
            // Polled, since the focus request travels on Qt's connection and the other client may
            // ask before the server has handled it.
            QTRY_COMPARE(other->inputFocus(), xcb_window_t(window.winId()));
        }
        hotkeys->unregisterHotKey(atom);
    }

    // Run last: it changes the keyboard for good. In the French layout the Q
    // is where the A was; the grab follows the key.
    void aNewKeymapMovesTheGrab()
    {
        QCOMPARE(hotkeys->registerHotKey(atom, HotKeyModifier::Control | HotKeyModifier::Alt, 'Q'),
                 HotkeyService::Result::Registered);
        const quint8 before = key(XKB_KEY_q);
        // Created before setxkbmap runs, so that the signal cannot be missed.
        QSignalSpy reread(keyboard, &X11Keyboard::keymapChanged);
        QVERIFY(E2E::runProgram(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QStringLiteral("fr")})
                    .ok());
        // Until the keymap has been read again, key() would still answer with the old keycode.
        QTRY_VERIFY(!reread.isEmpty());
        const quint8 after = key(XKB_KEY_q);
        QVERIFY(after != 0 && after != before);
        QCOMPARE(activationsFor({control, alt, after}), QList<int>{atom});
        // The old position must be silent: a grab left behind there would fire on the key that now
        // types another letter.
        QCOMPARE(activationsFor({control, alt, before}), QList<int>{});
        hotkeys->unregisterHotKey(atom);
    }
};

int main(int argc, char **argv)
{
    E2E::XSession::Options options;
    options.screen = QStringLiteral("1024x768x24");
    // QApplication connects to the display as it is constructed, so it is made inside the callback
    // and not before the session.
    return E2E::runInSession(argc, argv, options, [](int argc, char **argv) {
        QApplication app(argc, argv);
        // Declared after the application and so destroyed before it: the backend objects, children
        // of the test, go while Qt's connection is still open.
        TestX11Hotkey test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_x11hotkey.moc"
