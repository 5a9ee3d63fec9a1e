// A D-Bus object whose interfaces come from their introspection XML, as the
// desktop service publishes it, and not from C++ declarations: a fake built
// on it answers each call only when its arguments have the signature the XML
// gives (another signature gets the error a Qt service gives, UnknownMethod),
// checks that its own answers and signalTypes have the described signatures, and
// introspects as the XML says. Its read-only properties are served through
// org.freedesktop.DBus.Properties.
#pragma once

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

class DescribedObject : public QDBusVirtualObject
{
public:
    // A method's answer: its out arguments, or an error to reply with.
    struct Answer
    {
        Answer(QVariantList out = {}) : arguments(std::move(out)) {}
        static Answer error(const QString &name, const QString &text)
        {
            Answer a;
            a.errorName = name;
            a.errorText = text;
            return a;
        }
        QVariantList arguments;
        QString errorName;
        QString errorText;
    };
    using Handler = std::function<Answer(const QDBusMessage &call)>;

    // `xml` is a <node> holding the interfaces (an introspection document);
    // only the interfaces named in `interfaces` are served.
    DescribedObject(const QString &xml, const QStringList &interfaces);

    // Reads a <node> document from a file; empty when it cannot.
    static QString readXml(const QString &file);

    // False when the XML describes no such method (the fake's own fault).
    bool handle(const QString &interface, const QString &method, Handler handler);
    void setProperty(const QString &interface, const QString &name, const QVariant &value);

    // Emits a described signal from `path` on the session bus; a signal the
    // XML does not describe, or with other argument types, ends the fake.
    void emitSignal(const QString &path, const QString &interface, const QString &name,
                    const QVariantList &arguments) const;

    // The D-Bus signature of values as they would go on the wire.
    static QString signatureOf(const QVariantList &values);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    struct Member
    {
        QString in;  // a method's in arguments, or a signal's arguments
        QString out; // a method's out arguments
        Handler handler;
    };
    struct Interface
    {
        QHash<QString, Member> methods;
        QHash<QString, QString> signalTypes;   // name -> signature
        QHash<QString, QString> propertyTypes; // name -> type
        QVariantMap properties;                // name -> value
    };
    bool handleProperties(const QDBusMessage &message, const QDBusConnection &connection);

    QHash<QString, Interface> m_interfaces;
    QString m_introspection; // the served interfaces' elements
};
