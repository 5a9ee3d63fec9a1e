#include "SwayIpc.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

// A connected, non-blocking stream socket to the path; -1 when there is none.
int connectTo(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A local connect completes or fails at once.
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (r < 0 && errno == EINTR);
    if (r < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits until the socket can be read or written, up to the deadline.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

bool writeAll(int fd, const QByteArray &data, const QDeadlineTimer &deadline)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

// Appends what can be read now. False at the end of the stream or on an error.
bool readAvailable(int fd, QByteArray &buffer)
{
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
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
    m_requests = connectTo(socketPath);
    if (m_requests < 0)
        return;
    m_events = connectTo(socketPath);
    if (m_events < 0) {
        ::close(m_requests);
        m_requests = -1;
        return;
    }
    m_eventNotifier = std::make_unique<QSocketNotifier>(m_events, QSocketNotifier::Read);
    connect(m_eventNotifier.get(), &QSocketNotifier::activated, this, &SwayIpc::readEvents);
}

SwayIpc::~SwayIpc()
{
    closeEvents();
    if (m_requests >= 0)
        ::close(m_requests);
}

bool SwayIpc::isConnected() const
{
    return m_requests >= 0;
}

std::optional<QByteArray> SwayIpc::request(quint32 type, const QByteArray &payload)
{
    if (!isConnected())
        return std::nullopt;
    const QDeadlineTimer deadline(ReplyTimeoutMs);
    bool ok = writeAll(m_requests, message(type, payload), deadline);
    QByteArray buffer;
    quint32 replyType = 0;
    QByteArray reply;
    while (ok && !takeMessage(buffer, replyType, reply))
        ok = waitFor(m_requests, POLLIN, deadline) && readAvailable(m_requests, buffer);
    if (ok)
        return reply;
    // A reply that did not come whole would be taken for the next one's start.
    ::close(m_requests);
    m_requests = -1;
    return std::nullopt;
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
    if (m_events < 0)
        return false;
    // The reply comes on the event connection, and is read there as any event.
    const QByteArray request =
        message(Subscribe,
                QJsonDocument(QJsonArray::fromStringList(wanted)).toJson(QJsonDocument::Compact));
    if (!writeAll(m_events, request, QDeadlineTimer(ReplyTimeoutMs))) {
        closeEvents();
        return false;
    }
    m_subscribed += wanted;
    return true;
}

void SwayIpc::closeEvents()
{
    m_eventNotifier.reset();
    if (m_events >= 0)
        ::close(m_events);
    m_events = -1;
}

void SwayIpc::readEvents()
{
    if (!readAvailable(m_events, m_eventBuffer)) {
        // sway went away: the events that came whole are still handled.
        m_eventNotifier->setEnabled(false);
    }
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
