#include "SwayIpc.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>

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
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // A local connect completes or fails at once; a server too busy to take
    // it now (its queue full) counts as none.
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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

// One connection: what is still to be written goes out as the socket takes
// it, what came in waits until a message is whole.
struct SwayIpc::Channel
{
    int fd = -1;
    std::unique_ptr<QSocketNotifier> reader;
    std::unique_ptr<QSocketNotifier> writer;
    QByteArray out;
    QByteArray in;

    Channel(int socket, SwayIpc *ipc, void (SwayIpc::*onReadable)()) : fd(socket)
    {
        reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(reader.get(), &QSocketNotifier::activated, ipc, onReadable);
        writer = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        writer->setEnabled(false);
        QObject::connect(writer.get(), &QSocketNotifier::activated, ipc, [this, ipc] {
            if (!flush())
                ipc->lose();
        });
    }
    ~Channel()
    {
        reader.reset();
        writer.reset();
        ::close(fd);
    }

    // Writes what the socket takes now; false on an error.
    bool flush()
    {
        while (!out.isEmpty()) {
            const ssize_t n = ::send(fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
            if (n > 0) {
                out.remove(0, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            return false;
        }
        writer->setEnabled(!out.isEmpty());
        return true;
    }
    bool send(const QByteArray &data)
    {
        out += data;
        return flush();
    }
};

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
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(ReplyTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &SwayIpc::lose);
    const int requests = connectTo(socketPath);
    if (requests < 0)
        return;
    const int events = connectTo(socketPath);
    if (events < 0) {
        ::close(requests);
        return;
    }
    m_requests = std::make_unique<Channel>(requests, this, &SwayIpc::readReplies);
    m_events = std::make_unique<Channel>(events, this, &SwayIpc::readEvents);
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(requests, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
        m_serverPid = peer.pid;
}

SwayIpc::~SwayIpc() = default;

bool SwayIpc::isConnected() const
{
    return m_requests != nullptr;
}

void SwayIpc::request(quint32 type, const QByteArray &payload, Reply reply)
{
    if (!m_requests || !m_requests->send(message(type, payload))) {
        // Told after the caller has finished its step, as an answer would be.
        if (reply)
            QMetaObject::invokeMethod(
                this, [reply] { reply(std::nullopt); }, Qt::QueuedConnection);
        if (m_requests)
            lose();
        return;
    }
    m_pending.push_back(std::move(reply));
    if (!m_timeout.isActive())
        m_timeout.start();
}

void SwayIpc::restartTimeout()
{
    if (m_pending.empty())
        m_timeout.stop();
    else
        m_timeout.start();
}

void SwayIpc::readReplies()
{
    const bool open = readAvailable(m_requests->fd, m_requests->in);
    quint32 type = 0;
    QByteArray payload;
    while (m_requests && takeMessage(m_requests->in, type, payload)) {
        if (m_pending.empty())
            continue; // nothing asked for it
        const Reply reply = std::move(m_pending.front());
        m_pending.pop_front();
        restartTimeout();
        if (reply)
            reply(payload);
    }
    if (!open && m_requests)
        lose();
}

void SwayIpc::lose()
{
    if (!m_requests && !m_events)
        return;
    m_timeout.stop();
    // The connections go once the notifier that may be telling of this has
    // returned; until then they tell nothing more.
    auto gone = std::make_shared<std::pair<std::unique_ptr<Channel>, std::unique_ptr<Channel>>>(
        std::move(m_requests), std::move(m_events));
    for (Channel *channel : {gone->first.get(), gone->second.get()}) {
        if (channel) {
            channel->reader->setEnabled(false);
            channel->writer->setEnabled(false);
        }
    }
    QTimer::singleShot(0, [gone] {});
    // Every request still waiting learns that no answer comes.
    std::deque<Reply> pending;
    pending.swap(m_pending);
    for (const Reply &reply : pending) {
        if (reply)
            reply(std::nullopt);
    }
    Q_EMIT disconnected();
}

void SwayIpc::finish(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_requests && (!m_pending.empty() || !m_requests->out.isEmpty())) {
        pollfd p{m_requests->fd, short(m_requests->out.isEmpty() ? POLLIN : POLLIN | POLLOUT), 0};
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return;
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return;
        if ((p.revents & POLLOUT) && !m_requests->flush()) {
            lose();
            return;
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR))
            readReplies();
    }
}

void SwayIpc::runCommand(const QString &command,
                         std::function<void(bool ok, const QString &error)> done)
{
    request(RunCommand, command.toUtf8(), [done](const std::optional<QByteArray> &reply) {
        if (!done)
            return;
        if (!reply) {
            done(false, QStringLiteral("sway did not answer"));
            return;
        }
        // One result per command of the line.
        const QJsonArray results = QJsonDocument::fromJson(*reply).array();
        for (const QJsonValue &result : results) {
            if (!result.toObject().value(QLatin1String("success")).toBool()) {
                done(false, result.toObject().value(QLatin1String("error")).toString());
                return;
            }
        }
        done(!results.isEmpty(), QString());
    });
}

void SwayIpc::configText(std::function<void(const QString &config)> done)
{
    request(GetConfig, {}, [done](const std::optional<QByteArray> &reply) {
        done(
            reply
                ? QJsonDocument::fromJson(*reply).object().value(QLatin1String("config")).toString()
                : QString());
    });
}

void SwayIpc::inputs(std::function<void(const QJsonArray &inputs)> done)
{
    request(GetInputs, {}, [done](const std::optional<QByteArray> &reply) {
        done(reply ? QJsonDocument::fromJson(*reply).array() : QJsonArray());
    });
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
    if (!m_events)
        return false;
    // The reply comes on the event connection, and is read there as any event.
    const QByteArray request =
        message(Subscribe,
                QJsonDocument(QJsonArray::fromStringList(wanted)).toJson(QJsonDocument::Compact));
    if (!m_events->send(request)) {
        lose();
        return false;
    }
    m_subscribed += wanted;
    return true;
}

void SwayIpc::readEvents()
{
    const bool open = readAvailable(m_events->fd, m_events->in);
    quint32 type = 0;
    QByteArray payload;
    // The events that came whole are handled, even from a sway that went.
    QByteArray buffer = m_events->in;
    m_events->in.clear();
    if (!open)
        m_events->reader->setEnabled(false);
    while (takeMessage(buffer, type, payload)) {
        const QJsonObject event = QJsonDocument::fromJson(payload).object();
        const QString change = event.value(QLatin1String("change")).toString();
        if (type == BindingEvent)
            Q_EMIT bindingTriggered(event.value(QLatin1String("binding")).toObject());
        else if (type == InputEvent)
            Q_EMIT inputChanged(change, event.value(QLatin1String("input")).toObject());
        else if (type == WorkspaceEvent && change == QLatin1String("reload"))
            Q_EMIT reloaded();
    }
    if (m_events)
        m_events->in = buffer + m_events->in;
}
