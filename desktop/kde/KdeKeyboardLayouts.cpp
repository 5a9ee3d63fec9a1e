#include "KdeKeyboardLayouts.h"

#include "xkb/LanguageTag.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

#include <algorithm>

namespace {

const QString service = QStringLiteral("org.kde.keyboard");
const QString objectPath = QStringLiteral("/Layouts");
const QString interface = QStringLiteral("org.kde.KeyboardLayouts");

// One layout as the service lists it: a(sss).
struct LayoutNames
{
    QString shortName;   // the XKB layout code: "us", "ru"
    QString displayName; // the label the user gave it, often empty
    QString longName;    // "English (US)"
};

// The three strings must be written in the order the reader below takes them, since the wire
// format carries no field names.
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

// The macro specialises a Qt template, so it must stand at global scope; the unnamed namespace is
// closed before it and reopened after.
Q_DECLARE_METATYPE(LayoutNames)

namespace {

bool answered(const QDBusMessage &reply)
{
    // Requiring an argument is what lets callers use first() on the reply.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

bool sameEntries(const QList<KeyboardLayouts::Entry> &a, const QList<KeyboardLayouts::Entry> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
        return x.text == y.text && x.handle == y.handle && x.name == y.name;
    });
}

QList<KeyboardLayouts::Entry> entriesOf(const QDBusMessage &reply)
{
    QList<KeyboardLayouts::Entry> entries;
    const auto layouts = qdbus_cast<QList<LayoutNames>>(reply.arguments().first());
    for (qsizetype i = 0; i < layouts.size(); ++i) {
        // The layout with its variant, as the service describes it; the code
        // alone where it gives no description.
        const LayoutNames &names = layouts.at(i);
        entries.append({xkbLanguageTag(names.shortName), quint32(i),
                        names.longName.isEmpty() ? names.shortName : names.longName});
    }
    return entries;
}

// Calls `handle` with the answer when it comes (an error or a timeout is an
// answer too), unless `context` went before.
template<typename Handler>
void whenAnswered(const QDBusPendingCall &call, QObject *context, Handler handle)
{
    auto *watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, handle = std::move(handle)] {
                         watcher->deleteLater();
                         handle(watcher->reply());
                     });
}

} // namespace

KdeKeyboardLayouts::KdeKeyboardLayouts(const QDBusConnection &bus, QObject *parent)
    : KeyboardLayouts(parent), m_bus(bus)
{
    qDBusRegisterMetaType<LayoutNames>();
    qDBusRegisterMetaType<QList<LayoutNames>>();
    if (!m_bus.isConnected())
        return;
    // From any sender, the service's own picked out by its answers: a match
    // on the service's name would have the bus asked for its owner, waiting.
    m_bus.connect(QString(), objectPath, interface, QStringLiteral("layoutChanged"), this,
                  SLOT(onLayoutChanged(uint, QDBusMessage)));
    m_bus.connect(QString(), objectPath, interface, QStringLiteral("layoutListChanged"), this,
                  SLOT(onLayoutListChanged(QDBusMessage)));
    // The service may come after us (the session still starting), go, or
    // be replaced (KWin restarted): the bus tells.
    auto *owner =
        new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                onServiceGone();
                if (!newOwner.isEmpty())
                    read();
            });
    // Where the service is not there the question is answered with an
    // error by the bus at once.
    read();
}

QDBusPendingCall KdeKeyboardLayouts::ask(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, interface, method);
    message.setArguments(arguments);
    return m_bus.asyncCall(message, CallTimeoutMs);
}

void KdeKeyboardLayouts::read()
{
    // The list, then the layout in force, both taken when the second comes:
    // those who hear of the new list find the current layout in it.
    const quint64 question = ++m_reading;
    whenAnswered(
        ask(QStringLiteral("getLayoutsList")), this, [this, question](const QDBusMessage &list) {
            if (question != m_reading || !answered(list))
                return;
            m_owner = list.service();
            whenAnswered(ask(QStringLiteral("getLayout")), this,
                         [this, question, entries = entriesOf(list)](const QDBusMessage &current) {
                             if (question == m_reading)
                                 take(entries, current);
                         });
        });
}

void KdeKeyboardLayouts::take(const QList<Entry> &entries, const QDBusMessage &current)
{
    const quint32 from = m_current;
    if (answered(current))
        m_current = current.arguments().first().toUInt();
    const bool listChanged = !m_known || !sameEntries(entries, m_entries);
    m_known = true;
    m_entries = entries;
    if (listChanged)
        Q_EMIT layoutListChanged();
    if (from != m_current)
        Q_EMIT layoutChanged(from, m_current);
}

void KdeKeyboardLayouts::onServiceGone()
{
    ++m_reading; // what it still had to say is void
    m_owner.clear();
    if (!m_known)
        return;
    m_known = false;
    m_entries.clear();
    Q_EMIT layoutListChanged();
}

bool KdeKeyboardLayouts::isAvailable() const
{
    return m_known;
}

QList<KeyboardLayouts::Entry> KdeKeyboardLayouts::installedLayouts()
{
    return m_entries;
}

void KdeKeyboardLayouts::onLayoutListChanged(const QDBusMessage &signal)
{
    // With no answer yet (a service slow to start) the news is worth a new
    // question too.
    if (m_owner.isEmpty() || signal.service() == m_owner)
        read();
}

quint32 KdeKeyboardLayouts::currentLayout()
{
    return m_current;
}

bool KdeKeyboardLayouts::activate(quint32 handle)
{
    if (!m_known || handle >= quint32(m_entries.size()))
        return false;
    // The switch is told by the service's signal; a refusal means the list
    // we hold is not the session's any more.
    whenAnswered(
        ask(QStringLiteral("setLayout"), {uint(handle)}), this, [this](const QDBusMessage &reply) {
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toBool())
                read();
        });
    return true;
}

void KdeKeyboardLayouts::onLayoutChanged(uint index, const QDBusMessage &signal)
{
    if (m_owner.isEmpty()) {
        read();
        return;
    }
    if (signal.service() != m_owner)
        return;
    const quint32 from = m_current;
    m_current = index;
    if (from != index)
        Q_EMIT layoutChanged(from, index);
}
