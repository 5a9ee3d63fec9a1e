/*
 * Runs PortalHotkeyService against the real portal frontend on a private bus, with a test backend
 * playing the desktop. Desktop brings up the bus, the backend and then the frontend, and its
 * control calls let a test read the bound triggers, press one or have a request refused. A
 * registration normally returns Pending and its result comes by signal, so the tests set up a spy
 * first and then wait. Most of them share one Desktop and count on each service to release its
 * combination when it is destroyed; a test that needs a different desktop starts its own.
 */
#include "PrivateBus.h"
#include "portal/PortalHotkeyService.h"

#include <QApplication>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString frontendProgram = QStringLiteral("/usr/libexec/xdg-desktop-portal");
// Has to equal DBusName in the portal file below, by which the frontend finds the backend.
const QString backendName = QStringLiteral("org.freedesktop.impl.portal.desktop.tavolintest");
const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");
// In milliseconds, the longest that a single wait may take.
constexpr int timeout = 10000;

using Result = HotkeyService::Result;
constexpr quint32 ctrlAlt = HotkeyService::ModControl | HotkeyService::ModAlt;

// A session bus with the real portal frontend, which finds the desktop's
// backend through a portal file of its own folder, as on a desktop.
struct Desktop
{
    PrivateBus bus;
    QProcessEnvironment env;
    // Null until startFrontend() has run, and so for good on a desktop started without the
    // frontend.
    QProcess *frontend = nullptr;

    // Stops at the first step that fails. The portal file and the backend come before the
    // frontend, which looks for its backends when it starts. backendArgs count only if the
    // shortcuts backend is wanted.
    bool start(bool withFrontend, bool withShortcutsBackend, const QStringList &backendArgs = {})
    {
        if (!bus.start())
            return false;
        const QString portals = bus.folder() + QStringLiteral("/portals");
        QDir().mkpath(portals);
        // Makes the frontend read portal files from this folder instead of the system's, so the
        // backends installed on the machine play no part.
        env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals);
        // The same word as UseIn in the portal file, which is how the frontend picks this backend.
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("tavolintest"));
        if (withShortcutsBackend) {
            QFile file(portals + QStringLiteral("/tavolintest.portal"));
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write("[portal]\n"
                       "DBusName=org.freedesktop.impl.portal.desktop.tavolintest\n"
                       "Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;\n"
                       "UseIn=tavolintest\n");
            file.close();
            if (!bus.startProgram(QStringLiteral(TAVOLIN_FAKEPORTAL), backendArgs, backendName))
                return false;
        }
        if (withFrontend && !startFrontend())
            return false;
        return true;
    }
    bool startFrontend()
    {
        frontend =
            bus.startProgram(frontendProgram, {QStringLiteral("--replace")}, portalName, env);
        return frontend != nullptr;
    }
    // The portal ends (an update, a crash) and the bus starts it again.
    bool restartFrontend()
    {
        bus.stopProgram(frontend);
        return startFrontend();
    }

    QDBusInterface control() const
    {
        // A QObject cannot be copied. Returning it works because the object is built directly in
        // the caller's variable, so this has to stay a single return expression.
        return QDBusInterface(backendName, QStringLiteral("/control"),
                              QStringLiteral("org.tavolin.test.FakeDesktop"), bus.connection());
    }
    QStringList bound() const
    {
        QDBusInterface c = control();
        // If the call fails, value() gives an empty list, the same as when nothing is bound.
        return QDBusReply<QStringList>(c.call(QStringLiteral("Bound"))).value();
    }
    // The tests expect 1 for a bound trigger and 0 for one that nobody holds. A failed call gives
    // 0 as well.
    uint press(const QString &trigger) const
    {
        QDBusInterface c = control();
        return QDBusReply<uint>(c.call(QStringLiteral("Press"), trigger)).value();
    }
    uint settingsOpened() const
    {
        QDBusInterface c = control();
        return QDBusReply<uint>(c.call(QStringLiteral("SettingsOpened"))).value();
    }
    // Has to be called before the registration it is meant for. It is used up by one request: the
    // registration after the refused one succeeds.
    void refuseNext(uint code, bool keepShortcut) const
    {
        QDBusInterface c = control();
        c.call(QStringLiteral("Refuse"), code, keepShortcut);
    }
};

} // namespace

class TestPortalHotkey : public QObject
{
    Q_OBJECT

    std::unique_ptr<Desktop> m_desktop;

    // Each call makes a new service on the shared bus connection. Destroying it ends its session,
    // which leaves the desktop free for the next test.
    std::unique_ptr<PortalHotkeyService> service()
    {
        return std::make_unique<PortalHotkeyService>(m_desktop->bus.connection());
    }

    // Registers and waits for the portal's answer.
    static Result registerAndWait(PortalHotkeyService &s, int id, quint32 modifiers, quint32 key)
    {
        // Set up before the request, so that no answer can come unnoticed.
        QSignalSpy finished(&s, &HotkeyService::registrationFinished);
        const Result first = s.registerHotKey(id, modifiers, key);
        // NoKey, or Unavailable once the portal is known to be missing, is the final answer, and
        // no signal is waited for.
        if (first != Result::Pending)
            return first;
        // A timeout is handed back as Pending, which fails the caller's comparison with Registered
        // or Refused.
        if (!finished.wait(timeout))
            return Result::Pending;
        // The signal carries the id and then the result. An answer for a different id must not
        // pass as ours, so it is turned into a failure.
        if (finished.first().at(0).toInt() != id)
            return Result::Unavailable;
        return finished.first().at(1).value<Result>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase() keeps QTest from running the tests, so a missing portal is
        // told once and not as a row of timeouts.
        if (!QFile::exists(frontendProgram))
            QFAIL("xdg-desktop-portal is not installed (scripts/setup.sh installs it)");
        m_desktop = std::make_unique<Desktop>();
        QVERIFY(m_desktop->start(true, true));
    }
    void cleanupTestCase() { m_desktop.reset(); }

    void theCombinationIsThePreferredTrigger_data()
    {
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<quint32>("key");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Ctrl+Alt+Q") << ctrlAlt << 0x51u << QStringLiteral("CTRL+ALT+q");
        // The modifiers come out in a fixed order, CTRL, ALT, SHIFT, whatever order the
        // combination is spoken in.
        QTest::newRow("Shift+Ctrl+Alt+F12")
            << (ctrlAlt | HotkeyService::ModShift) << 0x7Bu << QStringLiteral("CTRL+ALT+SHIFT+F12");
        // The cast turns the enumerator into the column's type, which QTest checks.
        QTest::newRow("Win+Space")
            << quint32(HotkeyService::ModWin) << 0x20u << QStringLiteral("LOGO+space");
        QTest::newRow("Ctrl+Enter")
            << quint32(HotkeyService::ModControl) << 0x0Du << QStringLiteral("CTRL+Return");
        QTest::newRow("Alt+keypad 5")
            << quint32(HotkeyService::ModAlt) << 0x65u << QStringLiteral("ALT+KP_5");
        // No modifier at all is allowed: the trigger is then the bare key name, with no plus sign.
        QTest::newRow("F9 alone") << 0u << 0x78u << QStringLiteral("F9");
    }
    void theCombinationIsThePreferredTrigger()
    {
        QFETCH(quint32, modifiers);
        QFETCH(quint32, key);
        QFETCH(QString, trigger);
        {
            // The inner block ends the service before the check below that nothing is left bound.
            auto s = service();
            QVERIFY(s->isAvailable());
            // The atom serves as the id of the hotkey, and activated has to bring the same number
            // back. Zero would mean that there is no service.
            const int atom = s->addAtom(QStringLiteral("name"));
            QVERIFY(atom != 0);
            QCOMPARE(registerAndWait(*s, atom, modifiers, key), Result::Registered);
            QCOMPARE(m_desktop->bound(), QStringList{trigger});
            // The first service of the process hears the press as well as any later one.
            QSignalSpy activated(s.get(), &HotkeyService::activated);
            QCOMPARE(m_desktop->press(trigger), 1u);
            QVERIFY(activated.wait(timeout));
            QCOMPARE(activated.first().at(0).toInt(), atom);
        }
        // Ending closes the session: the desktop lets go of the combination.
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->bound(), QStringList(), timeout);
    }

    // A desktop that binds the shortcut given at the session's creation (KDE
    // Plasma 5.27, whose BindShortcuts binds nothing and opens its settings)
    // binds it so, and is never asked to BindShortcuts; Apply makes a new
    // session with the new trigger.
    void aDesktopThatBindsAtCreationIsNotAskedToBind()
    {
        // The backend takes this behaviour as a start argument, so the shared desktop cannot be
        // used. The service is declared after the desktop and thus goes first, while its bus still
        // runs.
        Desktop plasma;
        QVERIFY(plasma.start(true, true, {QStringLiteral("--binds-at-creation")}));
        PortalHotkeyService s(plasma.bus.connection());
        QCOMPARE(registerAndWait(s, 1, ctrlAlt, 'Q'), Result::Registered);
        QCOMPARE(plasma.bound(), QStringList{QStringLiteral("CTRL+ALT+q")});
        QSignalSpy activated(&s, &HotkeyService::activated);
        QCOMPARE(plasma.press(QStringLiteral("CTRL+ALT+q")), 1u);
        QVERIFY(activated.wait(timeout));
        // Registered again under the same id without letting go first: the new trigger must
        // replace the old one, so that in the end only CTRL+ALT+e is bound.
        QCOMPARE(registerAndWait(s, 1, ctrlAlt, 'E'), Result::Registered);
        QTRY_COMPARE_WITH_TIMEOUT(plasma.bound(), QStringList{QStringLiteral("CTRL+ALT+e")},
                                  timeout);
        // A BindShortcuts request would have opened the settings, so zero shows that none was made
        // in either registration.
        QCOMPARE(plasma.settingsOpened(), 0u);
    }

    // The answer comes straight from registerHotKey(), with no Pending and no signal, and the
    // desktop never hears of the combination.
    void aKeyWithoutKeysymIsNoKey()
    {
        auto s = service();
        QCOMPARE(s->registerHotKey(1, ctrlAlt, 0), Result::NoKey);
        QCOMPARE(s->registerHotKey(1, ctrlAlt, 0xFF), Result::NoKey);
        QCOMPARE(m_desktop->bound(), QStringList());
    }

    void pressingTheCombinationActivates()
    {
        auto s = service();
        QCOMPARE(registerAndWait(*s, 7, ctrlAlt, 'Q'), Result::Registered);
        QSignalSpy activated(s.get(), &HotkeyService::activated);
        // A combination that nobody registered reaches no session. The single activation counted
        // below thus belongs to the second press.
        QCOMPARE(m_desktop->press(QStringLiteral("CTRL+ALT+w")), 0u);
        QCOMPARE(m_desktop->press(QStringLiteral("CTRL+ALT+q")), 1u);
        QVERIFY(activated.wait(timeout));
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().at(0).toInt(), 7);
        // The desktop's token comes along, for the compositor to raise the window.
        QVERIFY2(s->activationToken().startsWith(QLatin1String("token-")),
                 qPrintable(s->activationToken()));
    }

    void anotherProgramsSessionDoesNotActivateUs()
    {
        auto ours = service();
        QCOMPARE(registerAndWait(*ours, 1, ctrlAlt, 'Q'), Result::Registered);
        // Another client on the bus with a combination of its own.
        const QString other = QStringLiteral("other-client");
        {
            // A second connection has a unique name of its own on the bus, so the portal takes it
            // for another program although it lives in this process.
            QDBusConnection otherBus =
                QDBusConnection::connectToBus(m_desktop->bus.address(), other);
            PortalHotkeyService theirs(otherBus);
            QCOMPARE(registerAndWait(theirs, 1, ctrlAlt, 'W'), Result::Registered);
            QSignalSpy activated(ours.get(), &HotkeyService::activated);
            QSignalSpy theirActivations(&theirs, &HotkeyService::activated);
            // Their combination is pressed first and its arrival awaited, then ours. Had the first
            // press reached us too, our spy would hold two activations at the end and not one.
            QCOMPARE(m_desktop->press(QStringLiteral("CTRL+ALT+w")), 1u);
            QVERIFY(theirActivations.wait(timeout));
            QCOMPARE(m_desktop->press(QStringLiteral("CTRL+ALT+q")), 1u);
            QVERIFY(activated.wait(timeout));
            QCOMPARE(activated.size(), 1);
        }
        // Qt keeps a named connection open until it is told to drop it. This comes after the
        // block, when the service that used it is gone.
        QDBusConnection::disconnectFromBus(other);
    }

    void applyRebinds()
    {
        auto s = service();
        QCOMPARE(registerAndWait(*s, 1, ctrlAlt, 'Q'), Result::Registered);
        // What "Apply" does: let go, then register the new combination.
        s->unregisterHotKey(1);
        QCOMPARE(registerAndWait(*s, 1, ctrlAlt, 'W'), Result::Registered);
        // The old session is closed without waiting for the desktop, so for a moment both
        // combinations may be bound.
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->bound(), QStringList{QStringLiteral("CTRL+ALT+w")},
                                  timeout);
        QSignalSpy activated(s.get(), &HotkeyService::activated);
        QCOMPARE(m_desktop->press(QStringLiteral("CTRL+ALT+q")), 0u);
        QCOMPARE(m_desktop->press(QStringLiteral("CTRL+ALT+w")), 1u);
        QVERIFY(activated.wait(timeout));
        QCOMPARE(activated.size(), 1);
    }

    void aRegistrationTakenBackBeforeItsAnswerLeavesNothing()
    {
        auto s = service();
        QSignalSpy finished(s.get(), &HotkeyService::registrationFinished);
        // The three calls follow each other without the event loop running, so no answer can come
        // in between. The one signal must then be for E: the answer to Q is dropped, and Q must
        // not stay bound.
        QCOMPARE(s->registerHotKey(1, ctrlAlt, 'Q'), Result::Pending);
        s->unregisterHotKey(1);
        QCOMPARE(s->registerHotKey(1, ctrlAlt, 'E'), Result::Pending);
        QVERIFY(finished.wait(timeout));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).value<Result>(), Result::Registered);
        // The first session is closed when the desktop makes it.
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->bound(), QStringList{QStringLiteral("CTRL+ALT+e")},
                                  timeout);
    }

    void aRestartedPortalIsAskedAgain()
    {
        auto s = service();
        QCOMPARE(registerAndWait(*s, 1, ctrlAlt, 'R'), Result::Registered);
        // Made after the first registration has finished, so the signal it records can only come
        // from the service asking the new portal by itself.
        QSignalSpy finished(s.get(), &HotkeyService::registrationFinished);
        QVERIFY(m_desktop->restartFrontend());
        QVERIFY(finished.wait(timeout));
        QCOMPARE(finished.first().at(1).value<Result>(), Result::Registered);
        // The desktop dropped the sessions of the portal that ended.
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->bound(), QStringList{QStringLiteral("CTRL+ALT+r")},
                                  timeout);
        QSignalSpy activated(s.get(), &HotkeyService::activated);
        QCOMPARE(m_desktop->press(QStringLiteral("CTRL+ALT+r")), 1u);
        QVERIFY(activated.wait(timeout));
        QCOMPARE(activated.size(), 1);
    }

    void aRefusalIsReported_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<bool>("keep");
        QTest::newRow("the user cancelled") << 1u << false;
        QTest::newRow("the desktop failed") << 2u << false;
        // The portal answers with success, but our shortcut is missing from what it bound. That
        // has to count as a refusal too.
        QTest::newRow("bound, but not our shortcut") << 0u << false;
    }
    void aRefusalIsReported()
    {
        QFETCH(uint, code);
        QFETCH(bool, keep);
        auto s = service();
        m_desktop->refuseNext(code, keep);
        QCOMPARE(registerAndWait(*s, 1, ctrlAlt, 'Q'), Result::Refused);
        QSignalSpy activated(s.get(), &HotkeyService::activated);
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->bound(), QStringList(), timeout);
        QCOMPARE(m_desktop->press(QStringLiteral("CTRL+ALT+q")), 0u);
        // A later registration is not held back by the refused one.
        QCOMPARE(registerAndWait(*s, 1, ctrlAlt, 'Q'), Result::Registered);
        // The same service and the same id as in the refused attempt, so a refusal must leave no
        // state behind that blocks them.
        QCOMPARE(m_desktop->press(QStringLiteral("CTRL+ALT+q")), 1u);
        QVERIFY(activated.wait(timeout));
    }

    void withoutThePortalTheServiceIsUnavailable_data()
    {
        QTest::addColumn<bool>("frontend");
        QTest::newRow("no portal on the bus") << false;
        QTest::newRow("a portal without global shortcuts") << true;
    }
    void withoutThePortalTheServiceIsUnavailable()
    {
        QFETCH(bool, frontend);
        // Started without the shortcuts backend. With the frontend running, the portal is on the
        // bus but does not offer global shortcuts; both rows must end the same way.
        Desktop bare;
        QVERIFY(bare.start(frontend, false));
        PortalHotkeyService s(bare.bus.connection());
        QSignalSpy known(&s, &PortalHotkeyService::versionKnown);
        QSignalSpy finished(&s, &HotkeyService::registrationFinished);
        // Asked before the portal answered, the registration waits for it
        // (nothing blocks), and ends as unavailable.
        QCOMPARE(s.registerHotKey(0, ctrlAlt, 'Q'), Result::Pending);
        QVERIFY(known.wait(timeout));
        // Version 0 says that there are no global shortcuts, whether the portal is missing or only
        // lacks them.
        QCOMPARE(known.first().at(0).toUInt(), 0u);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, timeout);
        QCOMPARE(finished.first().at(1).value<Result>(), Result::Unavailable);
        QVERIFY(!s.isAvailable());
        QCOMPARE(s.addAtom(QStringLiteral("name")), 0);
        // The version is known by now, so the same request that was Pending above is turned down
        // at once.
        QCOMPARE(s.registerHotKey(0, ctrlAlt, 'Q'), Result::Unavailable);
    }
};

// The platform has to be chosen before QApplication is constructed, as that is when Qt loads it.
// With offscreen the tests need no display.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestPortalHotkey test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portalhotkey.moc"
