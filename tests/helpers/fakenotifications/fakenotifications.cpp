// The notification service of a desktop, as freedesktop.org's Desktop
// Notifications document (version 1.2) describes it: it owns
// org.freedesktop.Notifications and serves the interface of that name at
// /org/freedesktop/Notifications. Nothing is shown: each Notify is appended to
// the file named by the first argument as one JSON object per line (app_name,
// replaces_id, app_icon, summary, body, actions, hints, expire_timeout, sender).
//   tavolin_fakenotifications RECORD_FILE
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

// Qt derives the D-Bus signatures from the C++ parameter types, so changing a slot's parameters
// changes the interface: Notify comes out as "susssasa{sv}i". QDBusContext supplies message(),
// which is meaningful only while a slot runs for a D-Bus call.
class Notifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Notifications(const QString &record) : m_record(record) {}

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout)
    {
        // A replacing call gets its own id back and leaves the counter alone: calls with 0, 0 and
        // 1 return 1, 2 and 1. Counting before use keeps the first id from being 0, which stands
        // for "replaces nothing".
        const uint id = replacesId != 0 ? replacesId : ++m_lastId;
        QJsonObject hintObject;
        for (auto it = hints.cbegin(); it != hints.cend(); ++it)
            hintObject.insert(it.key(), QJsonValue::fromVariant(it.value()));
        // Holds what the caller sent, so replaces_id stays 0 for a new notification and the
        // returned id is not recorded. The sender is the caller's name on the bus.
        const QJsonObject entry{
            {QStringLiteral("app_name"), appName},
            {QStringLiteral("replaces_id"), qint64(replacesId)},
            {QStringLiteral("app_icon"), appIcon},
            {QStringLiteral("summary"), summary},
            {QStringLiteral("body"), body},
            {QStringLiteral("actions"), QJsonArray::fromStringList(actions)},
            {QStringLiteral("hints"), hintObject},
            {QStringLiteral("expire_timeout"), expireTimeout},
            {QStringLiteral("sender"), message().service()},
        };
        // The file is closed when the slot returns, before Qt sends the reply, so a client that
        // has its id can already find the line. Compact JSON escapes line breaks in the body,
        // which keeps each record on one line.
        QFile file(m_record);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
        return id;
    }

    // No list of open notifications is kept, so the signal goes out for whatever id is given.
    void CloseNotification(uint id) { Q_EMIT NotificationClosed(id, 3); }

    // The return value is the first out argument and the references follow in order, giving "ssss"
    // on the bus.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("Tavolin tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("tavolin-fakenotifications");
    }

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &actionKey);

private:
    QString m_record;
    uint m_lastId = 0;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: tavolin_fakenotifications RECORD_FILE\n", stderr);
        return 2;
    }
    Notifications service(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name is taken, so a client that waits for the name finds
    // the object already there.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fputs("fakenotifications: cannot take the bus name\n", stderr);
        return 1;
    }
    return app.exec();
}

#include "fakenotifications.moc"
