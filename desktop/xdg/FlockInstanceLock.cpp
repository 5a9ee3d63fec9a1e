#include "FlockInstanceLock.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder only we can enter: a real folder (no link), ours, mode 0700.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat st
    {};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700;
}

} // namespace

FlockInstanceLock::~FlockInstanceLock()
{
    release();
}

void FlockInstanceLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd); // frees the lock
    m_fd = -1;
    m_name.clear();
}

QString FlockInstanceLock::lockFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);

    // Anyone may create names in the temp folder: take ours only when it is
    // really ours and closed to everyone else, never loosen or reuse another's.
    const QByteArray fallback =
        QFile::encodeName(QDir::tempPath()) + "/tavolin-" + QByteArray::number(::getuid());
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST) {
        qWarning("Tavolin: cannot create the lock folder %s: %s", fallback.constData(),
                 qPrintable(qt_error_string(errno)));
        return {};
    }
    if (!isPrivateFolder(fallback)) {
        qWarning("Tavolin: the lock folder %s is not a folder of this user with mode 0700; "
                 "refusing to use it",
                 fallback.constData());
        return {};
    }
    return QFile::decodeName(fallback);
}

bool FlockInstanceLock::tryAcquire(const QString &name)
{
    if (m_fd >= 0 && name == m_name)
        return true;
    release();
    if (name.isEmpty() || name.contains(u'/') || name == u'.' || name == QLatin1String(".."))
        return false;

    const QString folder = lockFolder();
    if (folder.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(folder + u'/' + name + QLatin1String(".lock"));

    int fd;
    do {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        qWarning("Tavolin: cannot open the lock file %s: %s", path.constData(),
                 qPrintable(qt_error_string(errno)));
        return false;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_name = name;
    return true;
}
