// The StatusNotifier watcher of a desktop whose panel shows tray icons: it
// owns org.kde.StatusNotifierWatcher and serves that interface at
// /StatusNotifierWatcher with a host registered, so programs on the bus see a
// tray. Items that register are listed; nothing is drawn.
//
// With --stalled it owns the name and answers nothing at all, as a wedged
// panel does: every call to it waits until the caller gives up.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QObject>
#include <QStringList>

#include <cstdio>

class Watcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service)
    {
        // An item may give its object path only; the sender is its service.
        const QString item =
            service.startsWith(QLatin1Char('/')) ? message().service() + service : service;
        if (!m_items.contains(item)) {
            m_items << item;
            Q_EMIT StatusNotifierItemRegistered(item);
        }
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QStringList m_items;
};

// Takes every call, property reads and introspection included, and never
// answers.
class Silence : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Watcher watcher;
    Silence silence;
    const bool stalled = app.arguments().contains(QStringLiteral("--stalled"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool served =
        stalled ? bus.registerVirtualObject(QStringLiteral("/"), &silence, QDBusConnection::SubPath)
                : bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                     QDBusConnection::ExportAllContents);
    if (!served || !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fputs("fakesniwatcher: cannot take the bus name\n", stderr);
        return 1;
    }
    return app.exec();
}

#include "fakesniwatcher.moc"
