#include "PortalShortcut.h"
#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTest>

namespace {

const QString Keyboard = QStringLiteral("org.kde.keyboard");
const QString Layouts = QStringLiteral("org.kde.KeyboardLayouts");
const QString Portal = QStringLiteral("org.freedesktop.impl.portal.desktop.tavolintest");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Shortcuts = QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");

} // namespace

class TestFakes : public QObject
{
    Q_OBJECT

    PrivateBus m_bus;

    // Builds the message by hand, so the signature on the wire follows from the C++ types in the
    // arguments alone: 1 goes out as "i", 1u as "u". It blocks for at most 5000 ms, and a failure
    // is returned as an ErrorMessage for the caller to check.
    QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        m.setArguments(arguments);
        return m_bus.connection().call(m, QDBus::Block, 5000);
    }

    // The handle and the session go out as object paths, not strings, which gives the signature
    // "oosa{sv}". Shortcuts travel inside the options.
    QDBusMessage createSession(const QString &session, const QVariantMap &options)
    {
        return call(Portal, PortalPath, Shortcuts, QStringLiteral("CreateSession"),
                    {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/request/1"))),
                     QVariant::fromValue(QDBusObjectPath(session)), QStringLiteral("tavolin"),
                     options});
    }

private Q_SLOTS:
    // Qt Test runs this before the other tests and skips them if it fails, so they can rely on
    // both services.
    void initTestCase()
    {
        // Qt D-Bus can't marshal a custom type before it is registered, and the list needs its own
        // registration besides the element.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        QVERIFY(m_bus.start());
        // With two layouts, index 1 in theDescribedCallIsAnswered names an existing one.
        QVERIFY(m_bus.startProgram(QStringLiteral(TAVOLIN_FAKEKDEKEYBOARD),
                                   {QStringLiteral("us"), QStringLiteral("ru")}, Keyboard));
        // aShortcutOfAnotherTypeFails passes its shortcuts in the CreateSession options and never
        // calls BindShortcuts, so the portal has to take them at creation.
        QVERIFY(m_bus.startProgram(QStringLiteral(TAVOLIN_FAKEPORTAL),
                                   {QStringLiteral("--binds-at-creation")}, Portal));
    }

    void aCallWithAnotherSignatureIsRefused_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        // The value would do; only its type is off, "i" where the accepted call sends "u".
        QTest::newRow("setLayout with a signed index")
            << Keyboard << QStringLiteral("/Layouts") << Layouts << QStringLiteral("setLayout")
            << QVariantList{1};
        QTest::newRow("setLayout with no index")
            << Keyboard << QStringLiteral("/Layouts") << Layouts << QStringLiteral("setLayout")
            << QVariantList{};
        QTest::newRow("getLayout with an argument")
            << Keyboard << QStringLiteral("/Layouts") << Layouts << QStringLiteral("getLayout")
            << QVariantList{0u};
        QTest::newRow("a method KWin has not") << Keyboard << QStringLiteral("/Layouts") << Layouts
                                               << QStringLiteral("setLayouts") << QVariantList{0u};
        // Sends "ossa{sv}": only the second argument differs from what createSession sends.
        QTest::newRow("CreateSession with the session as a string")
            << Portal << PortalPath << Shortcuts << QStringLiteral("CreateSession")
            << QVariantList{QVariant::fromValue(QDBusObjectPath(QStringLiteral("/request/1"))),
                            QStringLiteral("/session/1"), QStringLiteral("tavolin"), QVariantMap()};
        QTest::newRow("CreateSession without options")
            << Portal << PortalPath << Shortcuts << QStringLiteral("CreateSession")
            << QVariantList{QVariant::fromValue(QDBusObjectPath(QStringLiteral("/request/1"))),
                            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/session/1"))),
                            QStringLiteral("tavolin")};
        // The third argument goes out as "as", an array of plain strings, instead of an array of
        // shortcut structures.
        QTest::newRow("BindShortcuts with the shortcuts as names")
            << Portal << PortalPath << Shortcuts << QStringLiteral("BindShortcuts")
            << QVariantList{QVariant::fromValue(QDBusObjectPath(QStringLiteral("/request/1"))),
                            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/session/1"))),
                            QStringList{QStringLiteral("open")}, QString(), QVariantMap()};
    }
    void aCallWithAnotherSignatureIsRefused()
    {
        QFETCH(QString, service);
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        const QDBusMessage reply = call(service, path, interface, method, arguments);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        // A timeout is an ErrorMessage too, so it takes the error name to tell a refusal from a
        // missing answer.
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    }

    void theDescribedCallIsAnswered()
    {
        const QDBusMessage reply =
            call(Keyboard, QStringLiteral("/Layouts"), Layouts, QStringLiteral("setLayout"), {1u});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.signature(), QStringLiteral("b"));
        QCOMPARE(reply.arguments().value(0).toBool(), true);
        const QDBusMessage list = call(Keyboard, QStringLiteral("/Layouts"), Layouts,
                                       QStringLiteral("getLayoutsList"), {});
        // The signature is compared without unpacking the list: an array of structures of three
        // strings each.
        QCOMPARE(list.signature(), QStringLiteral("a(sss)"));
    }

    void theIntrospectionIsTheDescription()
    {
        const QDBusMessage reply = call(Keyboard, QStringLiteral("/Layouts"),
                                        QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                        QStringLiteral("Introspect"), {});
        // An error reply without a suitable argument gives a text that lacks the method, so the
        // next check fails and prints it.
        const QString xml = reply.arguments().value(0).toString();
        QVERIFY2(xml.contains(QStringLiteral("<method name=\"getLayoutsList\">")), qPrintable(xml));
        QVERIFY(xml.contains(QStringLiteral("<arg type=\"a(sss)\" direction=\"out\"/>")));
    }

    // The documented types of a shortcut's properties, inside the vardicts.
    void aShortcutOfAnotherTypeFails_data()
    {
        // A QVariant column lets each row carry a different C++ type, and so a different D-Bus
        // type, under the same option.
        QTest::addColumn<QVariant>("shortcuts");
        QTest::addColumn<uint>("response");
        QTest::newRow("as documented")
            << QVariant::fromValue(QList<PortalShortcut>{
                   {QStringLiteral("open"),
                    {{QStringLiteral("description"), QStringLiteral("Open")},
                     {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+ALT+Q")}}}})
            << 0u;
        QTest::newRow("a trigger that is no string")
            << QVariant::fromValue(QList<PortalShortcut>{
                   {QStringLiteral("open"), {{QStringLiteral("preferred_trigger"), 5}}}})
            << 2u;
        // The map already wraps each value in a variant, so a QDBusVariant adds a second layer:
        // unpacking once yields another variant, not a string.
        QTest::newRow("a description in a variant of a variant")
            << QVariant::fromValue(QList<PortalShortcut>{
                   {QStringLiteral("open"),
                    {{QStringLiteral("description"),
                      QVariant::fromValue(QDBusVariant(QStringLiteral("Open")))}}}})
            << 2u;
        QTest::newRow("the shortcuts as names")
            << QVariant(QStringList{QStringLiteral("open")}) << 2u;
    }
    void aShortcutOfAnotherTypeFails()
    {
        QFETCH(QVariant, shortcuts);
        QFETCH(uint, response);
        // The same portal process serves all rows, so each row gets a session path of its own:
        // /session/row1, /session/row2 and so on.
        static int sessions = 0;
        const QDBusMessage reply = createSession(QStringLiteral("/session/row%1").arg(++sessions),
                                                 {{QStringLiteral("shortcuts"), shortcuts}});
        // Whatever the options hold, the call's signature stays "oosa{sv}", so a wrong type inside
        // is no D-Bus error; it shows only in the response code, the first value of the reply.
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.signature(), QStringLiteral("ua{sv}"));
        QCOMPARE(reply.arguments().value(0).toUInt(), response);
    }
};

// Only D-Bus is used here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestFakes)
#include "tst_fakes.moc"
