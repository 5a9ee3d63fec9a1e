/*
 * Holds at most one named lock per object by keeping a descriptor open on a file locked with
 * flock(). acquire() gets a folder from lockFolder(), opens or creates the file there and tries
 * the lock without waiting; the descriptor and name are stored only once that succeeds. So m_fd >=
 * 0 means that the lock called m_name is held, and release() resets both.
 */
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
    // The mask takes in the setuid, setgid and sticky bits too, so 02700 is refused just as 0755
    // is.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700;
}

} // namespace

FlockInstanceLock::~FlockInstanceLock()
{
    release();
}

// The file stays on disk: were it deleted, one process could hold the old file while another locks
// a new one of the same name. With nothing held, this changes nothing.
void FlockInstanceLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd); // frees the lock
    m_fd = -1;
    m_name.clear();
}

QString FlockInstanceLock::lockFolder(QString *why)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);

    // Anyone may create names in the temp folder: take ours only when it is
    // really ours and closed to everyone else, never loosen or reuse another's.
    const QByteArray fallback =
        QFile::encodeName(QDir::tempPath()) + "/tavolin-" + QByteArray::number(::getuid());
    // A name that exists already is no failure yet, as after an earlier run; the check below
    // decides whether it is usable.
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = QStringLiteral("The lock folder %1 cannot be created: %2.")
                       .arg(QFile::decodeName(fallback), qt_error_string(errno));
        return {};
    }
    if (!isPrivateFolder(fallback)) {
        if (why)
            *why = QStringLiteral("The lock folder %1 cannot be used: it is not a folder of "
                                  "this user that only this user may open (mode 0700). "
                                  "Remove it, or set XDG_RUNTIME_DIR to a private folder.")
                       .arg(QFile::decodeName(fallback));
        return {};
    }
    return QFile::decodeName(fallback);
}

FlockInstanceLock::Outcome FlockInstanceLock::acquire(const QString &name)
{
    m_error.clear();
    if (m_fd >= 0 && name == m_name)
        return Outcome::Acquired;
    // Another name gives up the lock held so far before the new one is tried, so a failure below
    // leaves none held.
    release();
    if (name.isEmpty() || name.contains(u'/') || name == u'.' || name == QLatin1String("..")) {
        m_error = QStringLiteral("The lock name \"%1\" cannot name a file.").arg(name);
        return Outcome::Unusable;
    }

    const QString folder = lockFolder(&m_error);
    if (folder.isEmpty())
        return Outcome::Unusable;
    const QByteArray path = QFile::encodeName(folder + u'/' + name + QLatin1String(".lock"));

    int fd;
    do {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = QStringLiteral("The lock file %1 cannot be opened: %2.")
                      .arg(QFile::decodeName(path), qt_error_string(errno));
        return Outcome::Unusable;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        // An expected answer, not an error: m_error stays empty.
        if (error == EWOULDBLOCK)
            return Outcome::HeldByAnother;
        m_error = QStringLiteral("The lock file %1 cannot be locked: %2.")
                      .arg(QFile::decodeName(path), qt_error_string(error));
        return Outcome::Unusable;
    }
    m_fd = fd;
    m_name = name;
    return Outcome::Acquired;
}
