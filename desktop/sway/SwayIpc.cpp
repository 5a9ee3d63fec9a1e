#include "SwayIpc.h"

#include <QJsonDocument>

#include <cstring>

namespace {

constexpr char Magic[] = "i3-ipc";
constexpr qsizetype MagicSize = 6;
constexpr qsizetype HeaderSize = MagicSize + 8;
// sway answers within a millisecond; a compositor that does not answer at all
// must not hang the window for long.
constexpr int ReplyTimeoutMs = 2000;

QByteArray message(quint32 type, const QByteArray &payload)
{
    QByteArray m(Magic, MagicSize);
    // The protocol's integers are in the host's byte order.
    const quint32 length = quint32(payload.size());
    m.append(reinterpret_cast<const char *>(&length), 4);
    m.append(reinterpret_cast<const char *>(&type), 4);
    return m + payload;
}

// One whole message at the front of the buffer: its type and payload, taken
// off the buffer. Nothing while it is incomplete.
bool takeMessage(QByteArray &buffer, quint32 &type, QByteArray &payload)
{
    if (buffer.size() < HeaderSize)
        return false;
    quint32 length = 0;
    std::memcpy(&length, buffer.constData() + MagicSize, 4);
    std::memcpy(&type, buffer.constData() + MagicSize + 4, 4);
    if (buffer.size() < HeaderSize + qsizetype(length))
        return false;
    payload = buffer.mid(HeaderSize, length);
    buffer.remove(0, HeaderSize + length);
    return true;
}

} // namespace

std::shared_ptr<SwayIpc> SwayIpc::connectToSession()
{
    const QString path = qEnvironmentVariable("SWAYSOCK");
    if (path.isEmpty())
        return nullptr;
    auto ipc = std::make_shared<SwayIpc>(path);
    if (!ipc->isConnected())
        return nullptr;
    return ipc;
}

SwayIpc::SwayIpc(const QString &socketPath, QObject *parent) : QObject(parent)
{
    m_requests.connectToServer(socketPath);
    if (!m_requests.waitForConnected(ReplyTimeoutMs))
        return;
    m_events.connectToServer(socketPath);
    if (!m_events.waitForConnected(ReplyTimeoutMs)) {
        m_requests.abort();
        return;
    }
    connect(&m_events, &QLocalSocket::readyRead, this, &SwayIpc::readEvents);
}

SwayIpc::~SwayIpc() = default;

bool SwayIpc::isConnected() const
{
    return m_requests.state() == QLocalSocket::ConnectedState;
}

std::optional<QByteArray> SwayIpc::request(quint32 type, const QByteArray &payload)
{
    if (!isConnected())
        return std::nullopt;
    m_requests.write(message(type, payload));
    if (!m_requests.waitForBytesWritten(ReplyTimeoutMs))
        return std::nullopt;
    QByteArray buffer;
    quint32 replyType = 0;
    QByteArray reply;
    while (!takeMessage(buffer, replyType, reply)) {
        if (!m_requests.bytesAvailable() && !m_requests.waitForReadyRead(ReplyTimeoutMs))
            return std::nullopt;
        buffer += m_requests.readAll();
    }
    return reply;
}

bool SwayIpc::runCommand(const QString &command, QString *error)
{
    const std::optional<QByteArray> reply = request(RunCommand, command.toUtf8());
    if (!reply) {
        if (error)
            *error = QStringLiteral("sway did not answer");
        return false;
    }
    // One result per command of the line.
    const QJsonArray results = QJsonDocument::fromJson(*reply).array();
    for (const QJsonValue &result : results) {
        if (!result.toObject().value(QLatin1String("success")).toBool()) {
            if (error)
                *error = result.toObject().value(QLatin1String("error")).toString();
            return false;
        }
    }
    return !results.isEmpty();
}

QString SwayIpc::configText()
{
    const std::optional<QByteArray> reply = request(GetConfig, {});
    if (!reply)
        return {};
    return QJsonDocument::fromJson(*reply).object().value(QLatin1String("config")).toString();
}

QJsonArray SwayIpc::inputs()
{
    const std::optional<QByteArray> reply = request(GetInputs, {});
    return reply ? QJsonDocument::fromJson(*reply).array() : QJsonArray();
}

bool SwayIpc::subscribe(const QStringList &events)
{
    QStringList wanted;
    for (const QString &event : events) {
        if (!m_subscribed.contains(event))
            wanted.append(event);
    }
    if (wanted.isEmpty())
        return true;
    if (m_events.state() != QLocalSocket::ConnectedState)
        return false;
    // The reply comes on the event connection, and is read there as any event.
    m_events.write(
        message(Subscribe,
                QJsonDocument(QJsonArray::fromStringList(wanted)).toJson(QJsonDocument::Compact)));
    m_events.flush();
    m_subscribed += wanted;
    return true;
}

void SwayIpc::readEvents()
{
    m_eventBuffer += m_events.readAll();
    quint32 type = 0;
    QByteArray payload;
    while (takeMessage(m_eventBuffer, type, payload)) {
        const QJsonObject event = QJsonDocument::fromJson(payload).object();
        if (type == BindingEvent)
            Q_EMIT bindingTriggered(event.value(QLatin1String("binding")).toObject());
        else if (type == InputEvent)
            Q_EMIT inputChanged(event.value(QLatin1String("change")).toString(),
                                event.value(QLatin1String("input")).toObject());
    }
}
