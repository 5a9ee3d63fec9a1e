#pragma once

// A sway that takes every request and never answers (a compositor that
// hangs, or a socket of another program at $SWAYSOCK). It reads messages as
// sway-ipc(7) frames them: the magic "i3-ipc", the payload's length and the
// message type (32-bit, host byte order), then the payload; it accepts any
// number of connections and counts what it was sent.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

class SilentSway
{
public:
    explicit SilentSway(const QString &path)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_ok = ::pipe(m_stop) == 0 &&
               ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
               ::listen(m_listener, 8) == 0;
        if (m_ok)
            m_thread = std::thread([this] { serve(); });
    }
    ~SilentSway()
    {
        if (m_thread.joinable()) {
            (void)!::write(m_stop[1], "x", 1);
            m_thread.join();
        }
        ::close(m_listener);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }
    bool isListening() const { return m_ok; }
    // The messages of that type read whole so far.
    int received(quint32 type) const { return m_counts[type & 0xff].load(); }

private:
    struct Client
    {
        int fd;
        QByteArray in;
    };
    void serve()
    {
        std::vector<Client> clients;
        for (;;) {
            std::vector<pollfd> fds{{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (const Client &c : clients)
                fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents)
                break;
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept(m_listener, nullptr, nullptr);
                if (fd >= 0)
                    clients.push_back({fd, {}});
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                Client &c = clients[i - 2];
                char chunk[4096];
                const ssize_t n = ::read(c.fd, chunk, sizeof chunk);
                if (n > 0)
                    c.in.append(chunk, n);
                count(c.in);
            }
        }
        for (const Client &c : clients)
            ::close(c.fd);
    }
    void count(QByteArray &in)
    {
        while (in.size() >= 14 && in.startsWith("i3-ipc")) {
            quint32 length = 0, type = 0;
            std::memcpy(&length, in.constData() + 6, 4);
            std::memcpy(&type, in.constData() + 10, 4);
            if (in.size() < 14 + qsizetype(length))
                return;
            in.remove(0, 14 + qsizetype(length));
            ++m_counts[type & 0xff];
        }
    }

    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    bool m_ok = false;
    std::thread m_thread;
    std::atomic<int> m_counts[256] = {};
};
