#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <optional>

// A client of sway's IPC socket ($SWAYSOCK): requests on one connection, the
// events we subscribe to on another, so that a reply is never mistaken for
// an event. The two are plain Unix sockets: Qt's local socket would bring
// its network library, and that library's own, into every start.
class SwayIpc : public QObject
{
    Q_OBJECT
public:
    enum MessageType : quint32 { RunCommand = 0, Subscribe = 2, GetConfig = 9, GetInputs = 100 };
    enum EventType : quint32 { BindingEvent = 0x80000005, InputEvent = 0x80000015 };

    // The compositor of this session when it is sway; null otherwise.
    static std::shared_ptr<SwayIpc> connectToSession();

    explicit SwayIpc(const QString &socketPath, QObject *parent = nullptr);
    ~SwayIpc() override;

    bool isConnected() const;

    // Runs sway commands; true when each succeeded, else *error says why.
    bool runCommand(const QString &command, QString *error = nullptr);
    // The text of the configuration sway was started with.
    QString configText();
    // The input devices, as get_inputs lists them.
    QJsonArray inputs();
    // Asks for the events ("binding", "input"); they arrive as signals.
    bool subscribe(const QStringList &events);

Q_SIGNALS:
    void bindingTriggered(const QJsonObject &binding);
    void inputChanged(const QString &change, const QJsonObject &input);

private:
    std::optional<QByteArray> request(quint32 type, const QByteArray &payload);
    void readEvents();
    void closeEvents();

    int m_requests = -1;
    int m_events = -1;
    std::unique_ptr<QSocketNotifier> m_eventNotifier;
    QByteArray m_eventBuffer;
    QStringList m_subscribed;
};
