#include "DetachedSpawn.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The spawn's fixed parts, made once per start: both are cheap.
class SpawnSetup
{
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Also those of ours that lack close-on-exec (a library's, an inherited one).
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);

        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        // Ignored signals stay ignored across exec; the program gets the defaults.
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    int spawn(pid_t *pid, const char *path, std::vector<char *> &argv) const
    {
        argv.push_back(nullptr);
        const int error = posix_spawn(pid, path, &actions, &attr, argv.data(), environ);
        argv.pop_back();
        return error;
    }

private:
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

QString reasonOf(int error)
{
    if (error == ENOENT)
        return QStringLiteral("Failed to execute it: the program, or the interpreter that its "
                              "first line names, does not exist.");
    return QStringLiteral("Failed to execute it: %1.").arg(QString::fromLocal8Bit(strerror(error)));
}

} // namespace

DetachedSpawner::DetachedSpawner(QObject *parent) : QObject(parent) {}

// Programs still running go on; they are reaped by whoever inherits them.
DetachedSpawner::~DetachedSpawner()
{
    for (QSocketNotifier *notifier : findChildren<QSocketNotifier *>(Qt::FindDirectChildrenOnly)) {
        notifier->setEnabled(false);
        ::close(int(notifier->socket()));
    }
}

std::optional<QString> DetachedSpawner::spawn(const QString &program, const QStringList &argv)
{
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(argv.size()) + 1);
    for (const QString &arg : argv)
        bytes.push_back(QFile::encodeName(arg));
    std::vector<char *> args;
    args.reserve(bytes.size() + 2);
    for (QByteArray &b : bytes)
        args.push_back(b.data());

    const SpawnSetup setup;
    pid_t pid = 0;
    int error = setup.spawn(&pid, path.constData(), args);
    if (error == ENOEXEC) {
        // No "#!" and no binary format: a script for the shell, which gets
        // the file's path as its own argv[0] would be.
        static char shell[] = "/bin/sh";
        std::vector<char *> scriptArgs{shell, const_cast<char *>(path.constData())};
        scriptArgs.insert(scriptArgs.end(), args.begin() + (args.empty() ? 0 : 1), args.end());
        error = setup.spawn(&pid, shell, scriptArgs);
    }
    if (error != 0)
        return reasonOf(error);
    watch(pid);
    return std::nullopt;
}

void DetachedSpawner::detachInChild()
{
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults = {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaults, nullptr); // SIGKILL and SIGSTOP refuse: no matter
}

void DetachedSpawner::watch(int pid)
{
    // The system call itself: glibc 2.36 declares its wrapper without C linkage.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0)); // close-on-exec by itself
    if (fd < 0) {
        // A kernel without pidfds (or no descriptor left): a thread waits instead.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return;
    }
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [notifier, pid, fd] {
        siginfo_t info{};
        const int r = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG);
        if (r == 0 && info.si_pid == 0)
            return; // not ended yet
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(fd);
    });
}
