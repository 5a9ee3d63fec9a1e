#include "KdeKeyboardLayouts.h"

#include "xkb/LanguageTag.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>

namespace {

const QString service = QStringLiteral("org.kde.keyboard");
const QString objectPath = QStringLiteral("/Layouts");
const QString interface = QStringLiteral("org.kde.KeyboardLayouts");
// The service answers from memory; a desktop that hangs must not hang us.
constexpr int callTimeoutMs = 1000;

// One layout as the service lists it: a(sss).
struct LayoutNames
{
    QString shortName;   // the XKB layout code: "us", "ru"
    QString displayName; // the label the user gave it, often empty
    QString longName;    // "English (US)"
};

QDBusArgument &operator<<(QDBusArgument &argument, const LayoutNames &names)
{
    argument.beginStructure();
    argument << names.shortName << names.displayName << names.longName;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, LayoutNames &names)
{
    argument.beginStructure();
    argument >> names.shortName >> names.displayName >> names.longName;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(LayoutNames)

namespace {

QDBusMessage call(const QDBusConnection &bus, const QString &method,
                  const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, callTimeoutMs);
}

bool answered(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

} // namespace

KdeKeyboardLayouts::KdeKeyboardLayouts(const QDBusConnection &bus, QObject *parent)
    : KeyboardLayouts(parent), m_bus(bus)
{
    qDBusRegisterMetaType<LayoutNames>();
    qDBusRegisterMetaType<QList<LayoutNames>>();
    m_bus.connect(service, objectPath, interface, QStringLiteral("layoutChanged"), this,
                  SLOT(onLayoutChanged(uint)));
    m_bus.connect(service, objectPath, interface, QStringLiteral("layoutListChanged"), this,
                  SLOT(onLayoutListChanged()));
    m_current = currentLayout();
}

bool KdeKeyboardLayouts::isPresent(const QDBusConnection &bus)
{
    QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
    return names && names->isServiceRegistered(service).value();
}

bool KdeKeyboardLayouts::isAvailable() const
{
    return isPresent(m_bus);
}

QList<KeyboardLayouts::Entry> KdeKeyboardLayouts::installedLayouts()
{
    // Asked once, and again after the service says the list changed.
    if (m_entries)
        return *m_entries;
    QList<Entry> entries;
    const QDBusMessage reply = call(m_bus, QStringLiteral("getLayoutsList"));
    if (!answered(reply))
        return entries;
    const auto layouts = qdbus_cast<QList<LayoutNames>>(reply.arguments().first());
    for (qsizetype i = 0; i < layouts.size(); ++i) {
        // The layout with its variant, as the service describes it; the code
        // alone where it gives no description.
        const LayoutNames &names = layouts.at(i);
        entries.append({xkbLanguageTag(names.shortName), quint32(i),
                        names.longName.isEmpty() ? names.shortName : names.longName});
    }
    m_entries = entries;
    return entries;
}

void KdeKeyboardLayouts::onLayoutListChanged()
{
    m_entries.reset();
    Q_EMIT layoutListChanged();
}

quint32 KdeKeyboardLayouts::currentLayout()
{
    const QDBusMessage reply = call(m_bus, QStringLiteral("getLayout"));
    return answered(reply) ? reply.arguments().first().toUInt() : m_current;
}

bool KdeKeyboardLayouts::activate(quint32 handle)
{
    const QDBusMessage reply = call(m_bus, QStringLiteral("setLayout"), {uint(handle)});
    return answered(reply) && reply.arguments().first().toBool();
}

void KdeKeyboardLayouts::onLayoutChanged(uint index)
{
    const quint32 from = m_current;
    m_current = index;
    if (from != index)
        Q_EMIT layoutChanged(from, index);
}
