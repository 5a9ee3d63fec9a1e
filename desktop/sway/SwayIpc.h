#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// A client of sway's IPC socket ($SWAYSOCK): requests on one connection, the
// events we subscribe to on another, so that a reply is never mistaken for
// an event. Nothing waits: a request is written when the socket takes it and
// its answer comes to a callback, the answers in the order of the requests,
// as sway gives them. A sway that leaves a request unanswered for long is
// taken as gone. The two are plain Unix sockets: Qt's local socket would
// bring its network library, and that library's own, into every start.
class SwayIpc : public QObject
{
    Q_OBJECT
public:
    enum MessageType : quint32 { RunCommand = 0, Subscribe = 2, GetConfig = 9, GetInputs = 100 };
    enum EventType : quint32 {
        WorkspaceEvent = 0x80000000,
        BindingEvent = 0x80000005,
        InputEvent = 0x80000015
    };
    // An answer's payload; none when the connection was lost first.
    using Reply = std::function<void(const std::optional<QByteArray> &payload)>;

    // The compositor of this session when it is sway; null otherwise.
    static std::shared_ptr<SwayIpc> connectToSession();

    explicit SwayIpc(const QString &socketPath, QObject *parent = nullptr);
    ~SwayIpc() override;

    // True until sway went away or stopped answering.
    bool isConnected() const;
    // The process at the other end of the socket (0 when unknown).
    qint64 serverPid() const { return m_serverPid; }

    void request(quint32 type, const QByteArray &payload, Reply reply = {});
    // Runs sway commands; `done` learns whether each succeeded, else why not.
    void runCommand(const QString &command,
                    std::function<void(bool ok, const QString &error)> done = {});
    // The text of the configuration sway was started with (its main file).
    void configText(std::function<void(const QString &config)> done);
    // The input devices, as get_inputs lists them.
    void inputs(std::function<void(const QJsonArray &inputs)> done);
    // Asks for the events ("binding", "input", "workspace"); they arrive as
    // signals. False when the event connection is gone.
    bool subscribe(const QStringList &events);

    // For the last requests before the program ends: waits until those sent
    // are answered, at most `timeoutMs`.
    void finish(int timeoutMs);

    // How long an answer may take before sway is taken as gone.
    static constexpr int ReplyTimeoutMs = 3000;

Q_SIGNALS:
    void bindingTriggered(const QJsonObject &binding);
    void inputChanged(const QString &change, const QJsonObject &input);
    // sway read its configuration again: bindings made at run time are gone.
    void reloaded();
    void disconnected();

private:
    struct Channel;
    void readReplies();
    void readEvents();
    void lose();
    void restartTimeout();

    std::unique_ptr<Channel> m_requests;
    std::unique_ptr<Channel> m_events;
    std::deque<Reply> m_pending; // in the order sent
    QTimer m_timeout;
    QStringList m_subscribed;
    qint64 m_serverPid = 0;
};
