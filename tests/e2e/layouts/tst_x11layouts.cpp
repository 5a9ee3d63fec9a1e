// The XKB layout backend and the key names against a private X server whose
// keyboard has the groups us, ru, de.
#include "VirtualKeys.h"
#include "XSession.h"
#include "x11/X11Keyboard.h"
#include "x11/X11KeyboardLayouts.h"
#include "xkb/XkbKeyNames.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>
// xcb/xkb.h has a struct field called explicit, a keyword in C++, so the word is renamed for that
// one include and given back right after it.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace {

// Another client that switches the group, as a panel's indicator would.
class OtherClient
{
public:
    // A null display name makes xcb read DISPLAY, so this reaches the same server as the Qt
    // application, but as a separate client.
    OtherClient() : c(xcb_connect(nullptr, nullptr))
    {
        // A client has to negotiate XKB on its own connection before the server accepts its other
        // XKB requests. The reply is allocated by malloc, hence free.
        std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    }
    ~OtherClient() { xcb_disconnect(c); }
    void lockGroup(quint8 group)
    {
        // Waiting for the check means the server has handled the lock when this returns. Only the
        // group is set: the two zeros before the 1 leave the modifier locks alone, and the last
        // three latch nothing.
        std::free(xcb_request_check(c, xcb_xkb_latch_lock_state_checked(c, XCB_XKB_ID_USE_CORE_KBD,
                                                                        0, 0, 1, group, 0, 0, 0)));
    }
    quint8 lockedGroup()
    {
        xcb_xkb_get_state_reply_t *r =
            xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        // Without a reply the answer is 0xFF, which equals no group that a test expects.
        const quint8 g = r ? r->lockedGroup : 0xFF;
        std::free(r);
        return g;
    }
    xcb_connection_t *c;
};

xcb_connection_t *qtConnection()
{
    // Works only under the xcb platform plugin, since nativeInterface() returns null on another
    // platform.
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Joins text and handle, as in "RUS=1", so that one comparison checks the names, the handles and
// their order together.
QStringList texts(const QList<KeyboardLayouts::Entry> &entries)
{
    QStringList t;
    for (const auto &e : entries)
        t.append(e.text + QLatin1Char('=') + QString::number(e.handle));
    return t;
}

// True speaks only for the run of setxkbmap. This process learns of the new keymap through its
// event loop, so callers wait for keymapChanged before they look at the layouts.
bool setLayouts(const char *layouts)
{
    return E2E::runProgram(QStringLiteral("setxkbmap"),
                           {QStringLiteral("-layout"), QString::fromLatin1(layouts)})
        .ok();
}

} // namespace

// The slots share one keyboard, one layout list and one foreign client, and QTest runs them in the
// order of declaration. Those that replace the server's layouts therefore stand at the end.
class TestX11Layouts : public QObject
{
    Q_OBJECT
    X11Keyboard *keyboard = nullptr;
    X11KeyboardLayouts *layouts = nullptr;
    // Not a QObject, so no parent deletes it; cleanupTestCase() does.
    OtherClient *other = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        keyboard = new X11Keyboard(qtConnection(), this);
        QVERIFY(keyboard->isValid());
        // The keyboard hears of changes through the native events that Qt's event loop dispatches,
        // which is why the tests wait with QTRY_COMPARE for its lockedGroup().
        qApp->installNativeEventFilter(keyboard);
        layouts = new X11KeyboardLayouts(*keyboard, this);
        other = new OtherClient;
    }
    void cleanupTestCase()
    {
        delete other;
        qApp->removeNativeEventFilter(keyboard);
    }
    void init()
    {
        // Runs before each test and each data row. Waiting until the keyboard has followed keeps
        // this reset out of the signal spies that the test sets up next.
        other->lockGroup(0);
        QTRY_COMPARE(keyboard->lockedGroup(), 0u);
    }

    void listsTheGroupsInOrder()
    {
        QVERIFY(layouts->isAvailable());
        QCOMPARE(texts(layouts->installedLayouts()),
                 (QStringList{QStringLiteral("ENU=0"), QStringLiteral("RUS=1"),
                              QStringLiteral("DEU=2")}));
    }

    void activateLocksTheGroup()
    {
        QSignalSpy changes(layouts, &KeyboardLayouts::layoutChanged);
        QVERIFY(layouts->activate(1));
        // Asked over a different connection and without waiting, so the server must have handled
        // the lock by the time activate() returns.
        QCOMPARE(other->lockedGroup(), 1);
        QCOMPARE(layouts->currentLayout(), 1u);
        // The signal comes later, from the event loop, and carries the old handle and then the new
        // one: 0 and 1 here.
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toUInt(), 0u);
        QCOMPARE(changes.at(0).at(1).toUInt(), 1u);
    }

    void aGroupThatIsNotThereIsRefused()
    {
        // The groups are 0 to 2, so 3 is the first handle past the end. 0xFFFF does not fit the 8
        // bits that a lock request has for the group.
        QVERIFY(!layouts->activate(3));
        QVERIFY(!layouts->activate(0xFFFF));
        QCOMPARE(other->lockedGroup(), 0);
    }

    void anotherClientsChangeIsReported()
    {
        QSignalSpy changes(layouts, &KeyboardLayouts::layoutChanged);
        other->lockGroup(2);
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toUInt(), 0u);
        QCOMPARE(changes.at(0).at(1).toUInt(), 2u);
        QCOMPARE(layouts->currentLayout(), 2u);
    }

    // Locking back at once, as the code field does while it has the focus.
    void aChangeCanBeUndoneAtOnce()
    {
        QVERIFY(layouts->activate(1));
        QTRY_COMPARE(keyboard->lockedGroup(), 1u);
        auto undo =
            connect(layouts, &KeyboardLayouts::layoutChanged, this, [this](quint32, quint32 to) {
                // The relock is itself a change, to group 1, and has to pass without another
                // activate().
                if (to != 1)
                    layouts->activate(1);
            });
        // The keyboard goes from 1 to 2, the handler sees to == 2 and locks 1 again, and both the
        // server and the keyboard must end at 1.
        other->lockGroup(2);
        QTRY_COMPARE(other->lockedGroup(), 1);
        QTRY_COMPARE(keyboard->lockedGroup(), 1u);
        // Left connected, the handler would pull later tests back to group 1.
        disconnect(undo);
    }

    void keyNamesFollowTheCurrentGroup_data()
    {
        // QTest checks the type of each value against its column, so the group numbers need the
        // quint8 cast.
        QTest::addColumn<quint8>("group");
        QTest::addColumn<int>("vk");
        QTest::addColumn<QString>("name");
        QTest::newRow("us ;") << quint8(0) << VirtualKey::Oem1 << QStringLiteral(";");
        QTest::newRow("ru ;") << quint8(1) << VirtualKey::Oem1 << QStringLiteral("Ж");
        QTest::newRow("de ;") << quint8(2) << VirtualKey::Oem1 << QStringLiteral("Ö");
        QTest::newRow("us [") << quint8(0) << VirtualKey::Oem4 << QStringLiteral("[");
        QTest::newRow("ru [") << quint8(1) << VirtualKey::Oem4 << QStringLiteral("Х");
        QTest::newRow("keypad *") << quint8(0) << VirtualKey::Multiply << QStringLiteral("Num *");
        QTest::newRow("Pause") << quint8(0) << VirtualKey::Pause << QStringLiteral("Pause");
        QTest::newRow("Num Lock") << quint8(0) << VirtualKey::NumLock << QStringLiteral("Num Lock");
        QTest::newRow("no such key") << quint8(0) << 0xE9 << QString();
    }
    void keyNamesFollowTheCurrentGroup()
    {
        QFETCH(quint8, group);
        QFETCH(int, vk);
        QFETCH(QString, name);
        other->lockGroup(group);
        QTRY_COMPARE(keyboard->lockedGroup(), quint32(group));
        XkbKeyNames names(*keyboard);
        QCOMPARE(names.keyName(vk), name);
    }

    // Whatever group is in force, a key is known by the first group that gives
    // it a virtual key: the Q key stays Q under the Russian group.
    void nativeKeysGiveTheirVirtualKey_data()
    {
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<int>("vk");
        QTest::newRow("q") << quint32(XKB_KEY_q) << int('Q');
        QTest::newRow(";") << quint32(XKB_KEY_semicolon) << VirtualKey::Oem1;
        QTest::newRow("F7") << quint32(XKB_KEY_F7) << VirtualKey::F1 + 6;
    }
    void nativeKeysGiveTheirVirtualKey()
    {
        QFETCH(quint32, keysym);
        QFETCH(int, vk);
        other->lockGroup(1);
        QTRY_COMPARE(keyboard->lockedGroup(), 1u);
        XkbKeyNames names(*keyboard);
        QCOMPARE(names.virtualKeyOfNativeKey(keyboard->keycodeForKeysym(keysym)), vk);
        // X keycodes start at 8, so 0 stands for no key and gives no virtual key.
        QCOMPARE(names.virtualKeyOfNativeKey(0), 0);
    }

    // An entry names its layout, variant and all, wherever the list puts it.
    // Run late: it changes the keyboard's layouts (and puts them back).
    void entriesNameTheirLayout()
    {
        // The spy exists before setxkbmap runs, so the signal cannot slip by unseen.
        QSignalSpy reread(keyboard, &X11Keyboard::keymapChanged);
        // Variants match layouts by position: ",phonetic," leaves us and de plain and gives
        // phonetic to ru.
        QVERIFY(E2E::runProgram(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QStringLiteral("us,ru,de"),
                                 QStringLiteral("-variant"), QStringLiteral(",phonetic,")})
                    .ok());
        QTRY_VERIFY(!reread.isEmpty());
        QStringList names;
        for (const KeyboardLayouts::Entry &e : layouts->installedLayouts())
            names.append(e.name);
        QCOMPARE(names, (QStringList{QStringLiteral("us"), QStringLiteral("ru(phonetic)"),
                                     QStringLiteral("de")}));
        // A name is matched whole: "ru" does not find "ru(phonetic)".
        QCOMPARE(layouts->handleOf(QStringLiteral("ru")), std::nullopt);
        // Forget the first keymap's signal, or the next wait would end before the second keymap is
        // read.
        reread.clear();
        QVERIFY(setLayouts("de,us,ru"));
        QTRY_VERIFY(!reread.isEmpty());
        // A handle is the position in the list, so ru moves from 1 to 2 once de stands in front,
        // while its name stays the same.
        QCOMPARE(layouts->handleOf(QStringLiteral("ru")), std::optional<quint32>(2));
        QCOMPARE(layouts->nameOf(0), QStringLiteral("de"));
        QVERIFY(layouts->activateNamed(QStringLiteral("ru")));
        QTRY_COMPARE(keyboard->lockedGroup(), 2u);
        reread.clear();
        QVERIFY(setLayouts("us,ru,de"));
        QTRY_VERIFY(!reread.isEmpty());
    }

    // Run last: it changes the keyboard for good.
    void aNewKeymapIsRead()
    {
        QSignalSpy reread(keyboard, &X11Keyboard::keymapChanged);
        QVERIFY(setLayouts("us,fr"));
        QTRY_VERIFY(!reread.isEmpty());
        QCOMPARE(texts(layouts->installedLayouts()),
                 (QStringList{QStringLiteral("ENU=0"), QStringLiteral("FRA=1")}));
        // Made before the group is switched: the name has to come from the group in force when
        // keyName() is called.
        XkbKeyNames names(*keyboard);
        other->lockGroup(1);
        QTRY_COMPARE(keyboard->lockedGroup(), 1u);
        QCOMPARE(names.keyName(VirtualKey::Oem1), QStringLiteral("M")); // ';' sits on M in French
    }
};

// The order of the layouts fixes the handles the tests expect: us 0, ru 1, de 2. The application
// is built inside the callback because Qt connects to the X server in its constructor, which needs
// the session to be there.
int main(int argc, char **argv)
{
    E2E::XSession::Options options;
    options.layouts = QStringLiteral("us,ru,de");
    options.screen = QStringLiteral("1024x768x24");
    return E2E::runInSession(argc, argv, options, [](int argc, char **argv) {
        QGuiApplication app(argc, argv);
        TestX11Layouts test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_x11layouts.moc"
