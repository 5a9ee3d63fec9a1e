/*
 * Turns introspection XML into tables of signatures and, in the same pass, copies the served
 * elements into the text that introspect() returns. Handlers and property values are then attached
 * to those tables, and incoming calls are looked up in them, so what is announced and what is
 * accepted come from one source. A caller's mistake is answered with a D-Bus error, while a
 * mistake of the fake itself ends the process through fault(). Handlers belong in place before the
 * object goes on the bus, because a described method without one answers with an error.
 */
#include "DescribedObject.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdio>
#include <cstdlib>

namespace {

const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Aborts instead of returning an error, so a fake that contradicts its XML can't go on and let a
// test pass. Callers rely on [[noreturn]] and have no code for going on afterwards.
[[noreturn]] void fault(const QString &what)
{
    std::fprintf(stderr, "described object: %s\n", qPrintable(what));
    std::abort();
}

} // namespace

// Reads the XML as a stream, with `current` pointing at the served interface being read, or null
// between them. Elements outside a served interface are skipped. Only elements and their
// attributes are copied to the writer, so comments and text of the XML don't reach the
// introspection.
DescribedObject::DescribedObject(const QString &xml, const QStringList &interfaces)
{
    QXmlStreamReader reader(xml);
    QXmlStreamWriter writer(&m_introspection);
    writer.setAutoFormatting(true);
    Interface *current = nullptr;
    QString member; // the method or signal being read
    bool method = false;
    int depth = 0; // elements open inside a served interface
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView element = reader.name();
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString name = attributes.value(QStringLiteral("name")).toString();
            if (!current && element == u"interface" && interfaces.contains(name)) {
                // The pointer into the hash stays good because nothing is inserted while it is
                // set: a new entry is made only when `current` is null.
                current = &m_interfaces[name];
                depth = 0;
            }
            if (!current)
                continue;
            // Counts the interface element itself as 1. For interface, method, arg it goes 1, 2,
            // 3, and the three end tags bring it back to 0, which closes the interface.
            ++depth;
            writer.writeStartElement(element.toString());
            for (const QXmlStreamAttribute &a : attributes)
                writer.writeAttribute(a.name().toString(), a.value().toString());
            if (element == u"method" || element == u"signal") {
                // Remembered for the arg elements that follow, since they don't name the method or
                // signal they belong to.
                member = name;
                method = element == u"method";
                if (method)
                    current->methods.insert(name, {});
                else
                    current->signalTypes.insert(name, {});
            } else if (element == u"arg") {
                const QString type = attributes.value(QStringLiteral("type")).toString();
                if (method) {
                    // Types are joined in document order, so in arguments of type s and u give
                    // "su". An arg without a direction counts as in, because only "out" is tested
                    // for.
                    Member &m = current->methods[member];
                    (attributes.value(QStringLiteral("direction")) == u"out" ? m.out : m.in) +=
                        type;
                } else {
                    current->signalTypes[member] += type;
                }
            } else if (element == u"property") {
                current->propertyTypes.insert(name,
                                              attributes.value(QStringLiteral("type")).toString());
            }
        } else if (token == QXmlStreamReader::EndElement && current) {
            writer.writeEndElement();
            if (--depth == 0)
                current = nullptr;
        }
    }
    // Malformed XML also ends the loop above, so the error has to be asked for afterwards or a
    // half-read description would be used.
    if (reader.hasError())
        fault(QStringLiteral("unreadable interface XML: ") + reader.errorString());
    // An interface gets an entry only when its element was met, so a misspelt name in the list is
    // caught here at start-up and not at the first call.
    for (const QString &name : interfaces) {
        if (!m_interfaces.contains(name))
            fault(QStringLiteral("the XML describes no interface ") + name);
    }
}

QString DescribedObject::readXml(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Looks the method up before storing, so a wrong name adds nothing to the tables. A second handler
// for the same method replaces the first.
bool DescribedObject::handle(const QString &interface, const QString &method, Handler handler)
{
    auto it = m_interfaces.find(interface);
    if (it == m_interfaces.end() || !it->methods.contains(method))
        return false;
    it->methods[method].handler = std::move(handler);
    return true;
}

void DescribedObject::setProperty(const QString &interface, const QString &name,
                                  const QVariant &value)
{
    Interface &i = m_interfaces[interface];
    // An undescribed property has an empty type here, so a value with a signature can't match it.
    // A property described as "s" takes a QString and refuses a uint, whose signature is "u".
    if (signatureOf({value}) != i.propertyTypes.value(name))
        fault(
            QStringLiteral("property %1.%2 is not described with this type").arg(interface, name));
    i.properties.insert(name, value);
}

// Joins the signatures of the values in order: a QString, a QStringList and a uint give "sasu". A
// type of the program's own must be registered with qDBusRegisterMetaType first, or it has no
// signature to add. A QDBusArgument is asked for its own signature, as its meta type doesn't tell
// what it holds.
QString DescribedObject::signatureOf(const QVariantList &values)
{
    QString out;
    for (const QVariant &v : values) {
        if (v.metaType() == QMetaType::fromType<QDBusArgument>())
            out += v.value<QDBusArgument>().currentSignature();
        else if (v.metaType() == QMetaType::fromType<QDBusVariant>())
            out += QLatin1Char('v');
        else
            out += QString::fromLatin1(QDBusMetaType::typeToSignature(v.metaType()));
    }
    return out;
}

// Both checks come before the message is built, so a signal that differs from its description
// never reaches the bus.
void DescribedObject::emitSignal(const QString &path, const QString &interface, const QString &name,
                                 const QVariantList &arguments) const
{
    const auto it = m_interfaces.constFind(interface);
    if (it == m_interfaces.cend() || !it->signalTypes.contains(name))
        fault(QStringLiteral("no signal %1.%2 is described").arg(interface, name));
    if (signatureOf(arguments) != it->signalTypes.value(name))
        fault(QStringLiteral("signal %1.%2 is described as (%3), not (%4)")
                  .arg(interface, name, it->signalTypes.value(name), signatureOf(arguments)));
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    QDBusConnection::sessionBus().send(signal);
}

QString DescribedObject::introspect(const QString &) const
{
    return m_introspection;
}

// Returning true tells Qt that the call has been answered, errors included; false leaves it to Qt.
bool DescribedObject::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Must come before the prefix test below, which this interface name would also match and so be
    // handed to Qt.
    if (message.interface() == PropertiesInterface)
        return handleProperties(message, connection);
    // Introspection and the other standard interfaces are Qt's.
    if (message.interface().startsWith(u"org.freedesktop.DBus."))
        return false;
    // A call without an interface goes to the first that has the method.
    const Interface *interface = nullptr;
    QString interfaceName = message.interface();
    if (interfaceName.isEmpty()) {
        for (auto it = m_interfaces.cbegin(); it != m_interfaces.cend(); ++it) {
            // Only the name is matched here; the signature is compared once the interface is
            // chosen.
            if (it->methods.contains(message.member())) {
                interface = &it.value();
                interfaceName = it.key();
                break;
            }
        }
    } else if (m_interfaces.contains(interfaceName)) {
        // The contains() test above keeps operator[] from adding an empty interface for an unknown
        // name.
        interface = &m_interfaces[interfaceName];
    }
    const auto method = interface ? interface->methods.constFind(message.member())
                                  : QHash<QString, Member>::const_iterator();
    // The order matters: with no interface, `method` is a default iterator that must not be
    // compared or read.
    if (!interface || method == interface->methods.cend() || method->in != message.signature()) {
        // As a service built on Qt answers a call it has no such method for.
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
            QStringLiteral("No such method '%1' in interface '%2' at object path '%3' "
                           "(signature '%4')")
                .arg(message.member(), message.interface(), message.path(), message.signature())));
        return true;
    }
    // The XML describes the method but handle() was not called for it, which gets a different
    // error from an unknown method.
    if (!method->handler) {
        connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                     QStringLiteral("not served by this fake")));
        return true;
    }
    // Runs to its end before the reply is sent, so a signal emitted by the handler goes out ahead
    // of the reply.
    const Answer answer = method->handler(message);
    // A non-empty error name alone makes the answer an error; its arguments are then ignored and
    // not checked.
    if (!answer.errorName.isEmpty()) {
        connection.send(message.createErrorReply(answer.errorName, answer.errorText));
        return true;
    }
    if (signatureOf(answer.arguments) != method->out)
        fault(
            QStringLiteral("%1.%2 answers (%3), described as (%4)")
                .arg(interfaceName, message.member(), signatureOf(answer.arguments), method->out));
    connection.send(message.createReply(answer.arguments));
    return true;
}

bool DescribedObject::handleProperties(const QDBusMessage &message,
                                       const QDBusConnection &connection)
{
    const QVariantList args = message.arguments();
    const QString member = message.member();
    // Returns true so that a caller can send the error and report the call as handled in one
    // statement.
    const auto error = [&](const QString &name, const QString &text) {
        connection.send(message.createErrorReply(name, text));
        return true;
    };
    if ((member == u"Get" && message.signature() == u"ss") ||
        (member == u"GetAll" && message.signature() == u"s")) {
        const auto it = m_interfaces.constFind(args.value(0).toString());
        if (it == m_interfaces.cend())
            return error(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                         QStringLiteral("no such interface"));
        if (member == u"GetAll") {
            connection.send(message.createReply(QVariant::fromValue(it->properties)));
            return true;
        }
        const QString name = args.value(1).toString();
        // A property the XML describes but setProperty() never filled is also reported as unknown.
        if (!it->properties.contains(name))
            return error(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                         QStringLiteral("no such property"));
        // Get is defined to return a variant, so the value is wrapped; unwrapped, a string would
        // go out as "s" and not "v".
        connection.send(
            message.createReply(QVariant::fromValue(QDBusVariant(it->properties.value(name)))));
        return true;
    }
    if (member == u"Set" && message.signature() == u"ssv")
        return error(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                     QStringLiteral("read-only property"));
    return error(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                 QStringLiteral("No such method '%1' in interface '%2' (signature '%3')")
                     .arg(member, message.interface(), message.signature()));
}
