// The sway IPC client against a scripted server on a Unix socket: the bytes
// it sends, replies and events that arrive in pieces or several at once, a
// server that does not answer, and no server at all.
#include "sway/SwayIpc.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the IPC client against a scripted server in the same process, over a socket in a temporary
// directory. A message is the six bytes "i3-ipc", the payload length and the type as 4-byte
// numbers in the machine's byte order, then the payload. The server accepts two connections,
// requests first and events second, before it runs either script. Scripts read whole messages and
// answer on their own threads, in pieces where a test asks for it, while the client's calls wait
// on the test's thread. What a script records is read by the test only after the client has
// received something sent later.
QByteArray frame(quint32 type, const QByteArray &payload)
{
    QByteArray m("i3-ipc");
    const quint32 length = quint32(payload.size());
    m.append(reinterpret_cast<const char *>(&length), 4);
    m.append(reinterpret_cast<const char *>(&type), 4);
    return m + payload;
}

bool readExactly(int fd, char *data, size_t size)
{
    // A stream socket may hand over fewer bytes than asked for, so the read goes on until the
    // count is met. A size of 0 succeeds without reading, which suits a message with no payload.
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        // 0 means the client closed the connection, a negative value that the read failed; either
        // way the message is not whole.
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// One message as the client sent it; type 0xffffffff when none came whole.
std::pair<quint32, QByteArray> readFrame(int fd)
{
    // 6 bytes of magic, 4 of length and 4 of type.
    char header[14];
    if (!readExactly(fd, header, sizeof header) || std::memcmp(header, "i3-ipc", 6) != 0)
        return {0xffffffffu, {}};
    quint32 length = 0, type = 0;
    // The numbers are copied out because offsets 6 and 10 need not be aligned for a quint32.
    std::memcpy(&length, header + 6, 4);
    std::memcpy(&type, header + 10, 4);
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(fd, payload.data(), length))
        return {0xffffffffu, {}};
    return {type, payload};
}

void writeSlowly(int fd, const QByteArray &data, const QList<qsizetype> &cuts)
{
    qsizetype at = 0;
    // Cuts are offsets from the start of the data, not lengths, and must rise: {3, 17} sends bytes
    // 0 to 2, then 3 to 16, then the rest. The pause after each piece gives the client time to
    // read it alone; without it the pieces could arrive joined.
    for (qsizetype cut : cuts) {
        (void)!::write(fd, data.constData() + at, size_t(cut - at));
        at = cut;
        ::usleep(20 * 1000);
    }
    (void)!::write(fd, data.constData() + at, size_t(data.size() - at));
}

// A listening socket whose first two connections (requests, then events)
// are served by the given scripts on a thread of their own.
class FakeSway
{
public:
    using Script = std::function<void(int fd)>;
    // The socket is already listening when the constructor returns, so a client may connect at
    // once, even before the thread reaches accept.
    FakeSway(const QString &path, Script requests, Script events)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        ::unlink(name.constData()); // the last test's
        // The address was zeroed, so the copied name ends in a zero byte as long as it is shorter
        // than sun_path.
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_ok = ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
               ::listen(m_listener, 4) == 0;
        m_thread = std::thread([this, requests, events] {
            const int r = ::accept(m_listener, nullptr, nullptr);
            const int e = ::accept(m_listener, nullptr, nullptr);
            // A thread of its own lets the event script work while the request script waits for a
            // message. It is joined before the lambda ends, which keeps the captured references
            // valid.
            std::thread eventThread([&] {
                if (events && e >= 0)
                    events(e);
            });
            if (requests && r >= 0)
                requests(r);
            eventThread.join();
            // Descriptors are kept open after the scripts end, so a finished script looks to the
            // client like a silent server, not a closed connection.
            m_accepted = {r, e};
        });
    }
    ~FakeSway()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        // The shutdown wakes a thread still waiting in accept, which then yields -1. Joining comes
        // before the loop because the thread itself fills m_accepted.
        m_thread.join();
        for (int fd : m_accepted) {
            if (fd >= 0)
                ::close(fd);
        }
        ::close(m_listener);
    }
    bool isListening() const { return m_ok; }

private:
    int m_listener = -1;
    bool m_ok = false;
    std::thread m_thread;
    std::vector<int> m_accepted;
};

} // namespace

class TestSwayIpc : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandsAndReplies();
    void eventsInPiecesAndTogether();
    void serverThatDoesNotAnswer();
    void noServer();

private:
    QString socketPath() const { return m_dir.filePath(QStringLiteral("sway-ipc.sock")); }
    QTemporaryDir m_dir;
};

void TestSwayIpc::commandsAndReplies()
{
    QList<std::pair<quint32, QByteArray>> received;
    FakeSway sway(
        socketPath(),
        [&](int fd) {
            // A reply cut inside its header and inside its payload.
            received.append(readFrame(fd));
            writeSlowly(fd, frame(0, R"([{"success":true},{"success":true}])"), {3, 17});
            received.append(readFrame(fd));
            writeSlowly(
                fd,
                frame(0,
                      R"([{"success":true},{"success":false,"error":"Unknown command 'bogus'"}])"),
                {});
            received.append(readFrame(fd));
            writeSlowly(
                fd,
                frame(100,
                      R"json([{"identifier":"1:1:kbd","xkb_layout_names":["English (US)"]}])json"),
                {20});
        },
        {});
    QVERIFY(sway.isListening());
    SwayIpc ipc(socketPath());
    QVERIFY(ipc.isConnected());

    // All three asked at once; the answers come to each in turn.
    QList<std::pair<bool, QString>> commands;
    QJsonArray inputs;
    bool inputsCame = false;
    const auto command = [&](bool ok, const QString &error) { commands.append({ok, error}); };
    ipc.runCommand(QStringLiteral("nop a; nop б"), command);
    ipc.runCommand(QStringLiteral("nop a; bogus"), command);
    ipc.inputs([&](const QJsonArray &answer) {
        inputs = answer;
        inputsCame = true;
    });
    QVERIFY(commands.isEmpty()); // nothing is waited for
    QTRY_VERIFY(inputsCame);
    QCOMPARE(commands, (QList<std::pair<bool, QString>>{
                           {true, QString()}, {false, QStringLiteral("Unknown command 'bogus'")}}));
    QCOMPARE(inputs.size(), 1);
    QCOMPARE(inputs.at(0).toObject().value(QLatin1String("identifier")).toString(),
             QStringLiteral("1:1:kbd"));
    QVERIFY(ipc.isConnected());

    QCOMPARE(received.size(), 3);
    QCOMPARE(received.at(0).first, quint32(SwayIpc::RunCommand));
    QCOMPARE(QString::fromUtf8(received.at(0).second), QStringLiteral("nop a; nop б"));
    QCOMPARE(received.at(2).first, quint32(SwayIpc::GetInputs));
    QVERIFY(received.at(2).second.isEmpty());
}

void TestSwayIpc::eventsInPiecesAndTogether()
{
    QByteArray subscription;
    FakeSway sway(socketPath(), {}, [&](int fd) {
        const auto [type, payload] = readFrame(fd);
        subscription = type == SwayIpc::Subscribe ? payload : QByteArray("wrong type");
        const QByteArray binding =
            frame(SwayIpc::BindingEvent, R"({"change":"run","binding":{"command":"nop t1"}})");
        const QByteArray input =
            frame(SwayIpc::InputEvent, R"({"change":"xkb_layout","input":{"identifier":"k"}})");
        // The subscription's reply with half an event, then the rest of it
        // with a whole second one.
        const QByteArray all = frame(SwayIpc::Subscribe, R"({"success":true})") + binding + input;
        // The cut lies 10 bytes before the end of the binding event. The client must keep what
        // follows the reply and complete it with the next piece, which also holds the whole input
        // event.
        writeSlowly(fd, all, {all.size() - input.size() - 10});
    });
    QVERIFY(sway.isListening());
    SwayIpc ipc(socketPath());
    // The spies are attached before subscribing because the first event may arrive along with the
    // reply.
    QSignalSpy bindings(&ipc, &SwayIpc::bindingTriggered);
    QSignalSpy inputs(&ipc, &SwayIpc::inputChanged);
    QVERIFY(ipc.subscribe({QStringLiteral("binding"), QStringLiteral("input")}));
    // The script reads one message only, so a second request would get no answer and the call
    // would fail.
    QVERIFY(ipc.subscribe({QStringLiteral("binding")})); // already asked: nothing is sent
    // The input event comes last in the stream; once it is here, the binding event can be counted
    // without waiting.
    QTRY_COMPARE(inputs.size(), 1);
    QCOMPARE(bindings.size(), 1);
    QCOMPARE(bindings.at(0).at(0).toJsonObject().value(QLatin1String("command")).toString(),
             QStringLiteral("nop t1"));
    QCOMPARE(inputs.at(0).at(0).toString(), QStringLiteral("xkb_layout"));
    QCOMPARE(subscription, QByteArray(R"(["binding","input"])"));
}

void TestSwayIpc::serverThatDoesNotAnswer()
{
    FakeSway sway(socketPath(), [](int fd) { readFrame(fd); }, {});
    QVERIFY(sway.isListening());
    SwayIpc ipc(socketPath());
    QVERIFY(ipc.isConnected());
    QSignalSpy lost(&ipc, &SwayIpc::disconnected);
    std::optional<std::pair<bool, QString>> answer;
    ipc.runCommand(QStringLiteral("nop"),
                   [&](bool ok, const QString &error) { answer = std::pair(ok, error); });
    // The request is out and nothing waits for it.
    QVERIFY(!answer);
    QVERIFY(ipc.isConnected());
    // Unanswered for long: sway is taken as gone, and the request learns it.
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), SwayIpc::ReplyTimeoutMs * 3);
    QCOMPARE(*answer, std::pair(false, QStringLiteral("sway did not answer")));
    QCOMPARE(lost.size(), 1);
    // A reply that may still come half would be read as the next one's.
    QVERIFY(!ipc.isConnected());
    std::optional<QString> config;
    ipc.configText([&](const QString &text) { config = text; });
    QTRY_VERIFY(config.has_value());
    QVERIFY(config->isEmpty());
}

void TestSwayIpc::noServer()
{
    QVERIFY(!SwayIpc(m_dir.filePath(QStringLiteral("nobody-here"))).isConnected());
    QVERIFY(!SwayIpc(QString()).isConnected());
    // Without this the test would find a real server when it is run inside a sway session.
    qunsetenv("SWAYSOCK");
    QVERIFY(!SwayIpc::connectToSession());
}

// The wait for events needs an event loop, hence a core application, but no display.
QTEST_GUILESS_MAIN(TestSwayIpc)
#include "tst_swayipc.moc"
