// Times the summon on a headless sway: from the session-bus call (sent
// asynchronously by this program) to sway's report that the window has the
// focus, read on an IPC connection of our own. The launcher's Open is timed
// beside a bare Qt Wayland window opened by the same kind of call, in turns,
// so both meet the same load. Between rounds Esc hides each window (sway then
// reports it closed) and the program is left alone for 600 ms, as a user's
// call comes long after a hide.
//
//   bench_summon [rounds]   (default 20 of each)
#include "TavolinProcess.h"
#include "WaylandSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <vector>

using namespace E2E;

namespace {

// sway's window events, on a connection of the bench's own.
class WindowEvents
{
public:
    explicit WindowEvents(const QString &socket)
    {
        m_socket.connectToServer(socket);
        m_socket.waitForConnected(2000);
        const QByteArray payload = "[\"window\"]";
        QByteArray m("i3-ipc", 6);
        const quint32 length = quint32(payload.size()), type = 2;
        m.append(reinterpret_cast<const char *>(&length), 4);
        m.append(reinterpret_cast<const char *>(&type), 4);
        m_socket.write(m + payload);
        m_socket.waitForBytesWritten(2000);
    }
    bool ok() const { return m_socket.state() == QLocalSocket::ConnectedState; }

    void drop()
    {
        while (m_socket.waitForReadyRead(0))
            m_socket.readAll();
        m_buffer.clear();
    }

    // Waits for an event of the change about the view with the app id; its
    // arrival time (ns of the timer), or -1 on timeout.
    qint64 waitFor(const char *change, const QString &appId, const QElapsedTimer &t,
                   int timeoutMs = 5000)
    {
        QElapsedTimer limit;
        limit.start();
        for (;;) {
            while (m_buffer.size() >= 14) {
                quint32 length = 0;
                std::memcpy(&length, m_buffer.constData() + 6, 4);
                if (m_buffer.size() < 14 + qsizetype(length))
                    break;
                const QJsonObject event =
                    QJsonDocument::fromJson(m_buffer.mid(14, length)).object();
                m_buffer.remove(0, 14 + length);
                const QJsonObject view = event.value(QLatin1String("container")).toObject();
                if (event.value(QLatin1String("change")).toString() == QLatin1String(change) &&
                    view.value(QLatin1String("app_id")).toString() == appId)
                    return m_arrival;
            }
            if (limit.elapsed() > timeoutMs)
                return -1;
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(50))
                continue;
            m_arrival = t.nsecsElapsed();
            m_buffer += m_socket.readAll();
        }
    }

private:
    QLocalSocket m_socket;
    QByteArray m_buffer;
    qint64 m_arrival = 0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    WaylandSession session;
    if (!session.isReady()) {
        std::fprintf(stderr, "no session: %s\n", qPrintable(session.errorString()));
        return 1;
    }
    TavolinProcess tavolin(session);
    tavolin.writeIni("[DovraneCommonSettings]\nAllowHotKey=1\nExitOnESC=1\nSwitchKeybLayout=0\n");
    tavolin.start();
    QProcess *bare = session.startBackground(QStringLiteral(BARE_SUMMON), {}, session.env());
    QDBusConnection bus =
        QDBusConnection::connectToBus(session.busAddress(), QStringLiteral("bench"));
    auto owned = [&](const char *name) {
        return session.waitUntil([&] {
            const QDBusMessage reply =
                bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("NameHasOwner"))
                         << QString::fromLatin1(name));
            return !reply.arguments().isEmpty() && reply.arguments().first().toBool();
        });
    };
    if (!bare || !owned("org.tavolin.Tavolin") || !owned("org.tavolin.BenchBare")) {
        std::fprintf(stderr, "the programs did not come up: %s\n",
                     tavolin.standardError().constData());
        return 1;
    }
    WindowEvents events(session.swaySocket());
    if (!events.ok())
        return 1;

    struct Target
    {
        const char *name;
        QString service, path, interface, appId;
        std::vector<double> ms;
    };
    Target targets[] = {
        {"tavolin",
         QStringLiteral("org.tavolin.Tavolin"),
         QStringLiteral("/org/tavolin/Tavolin"),
         QStringLiteral("org.tavolin.Tavolin"),
         QStringLiteral("tavolin"),
         {}},
        {"bare Qt window",
         QStringLiteral("org.tavolin.BenchBare"),
         QStringLiteral("/org/tavolin/BenchBare"),
         QStringLiteral("org.tavolin.BenchBare"),
         QStringLiteral("bare"),
         {}},
    };
    QElapsedTimer t;
    t.start();
    for (int round = 0; round < rounds; ++round) {
        for (Target &target : targets) {
            ::poll(nullptr, 0, 600);
            events.drop();
            const qint64 sent = t.nsecsElapsed();
            bus.asyncCall(QDBusMessage::createMethodCall(target.service, target.path,
                                                         target.interface, QStringLiteral("Open")));
            const qint64 focused = events.waitFor("focus", target.appId, t);
            if (focused < 0) {
                std::fprintf(stderr, "%s: not focused in round %d\n", target.name, round);
                return 1;
            }
            target.ms.push_back(double(focused - sent) / 1e6);
            session.key(QStringLiteral("Escape"));
            if (events.waitFor("close", target.appId, t) < 0) {
                std::fprintf(stderr, "%s: Esc did not hide it in round %d\n", target.name, round);
                return 1;
            }
        }
    }
    const double ours = median(targets[0].ms), reference = median(targets[1].ms);
    std::printf("summon on headless sway, bus call to the window focused, median of %d:\n", rounds);
    std::printf("  tavolin         %7.2f ms\n", ours);
    std::printf("  bare Qt window  %7.2f ms\n", reference);
    std::printf("  ratio           %7.2f\n", reference > 0 ? ours / reference : 0.0);
    tavolin.sendTerm();
    tavolin.waitForExit();
    return 0;
}
