#include "platform/files/writerlockfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvel::platform {

namespace {

// The locks QLockFile takes on its file: it removes a lock file it judges
// left behind only once it holds them itself. 0 once held, else the errno
// of the lock that failed.
int takeNativeLocks(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &whole) == 0 ? 0 : errno;
}

// A file system that takes no native locks at all (a network mount without
// its lock service) answers so. There, as QLockFile does, the lock file alone
// keeps the writers apart; any other answer means another process holds the
// new file's locks, to remove it as left behind.
bool takesNoNativeLocks(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

// The program's file name as QLockFile reads it for a process: the link of
// its executable, without the mark of one replaced since it started.
QByteArray programName()
{
    QByteArray target = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    const QByteArray replaced = " (deleted)";
    if (target.endsWith(replaced))
        target.chop(replaced.size());
    return QFileInfo(QFile::decodeName(target)).fileName().toUtf8();
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace

WriterLockFile::WriterLockFile(const QString &path) : m_path(path) {}

WriterLockFile::~WriterLockFile()
{
    unlock();
}

QByteArray WriterLockFile::contents()
{
    // The process's id, its program's name (QLockFile takes a lock whose
    // named process runs another program for one left behind), the host and
    // the machine's and boot's ids, a line each.
    // The program's name and the ids are read from files once: they stay
    // while the process runs.
    static const QByteArray program = programName();
    static const QByteArray ids = QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
    return QByteArray::number(qint64(::getpid())) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8()
           + '\n' + ids;
}

Result<bool> WriterLockFile::tryLock(int waitMs)
{
    if (m_fd >= 0 || m_waited)
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        const int refused = takeNativeLocks(fd);
        if (refused != 0 && takesNoNativeLocks(refused))
            qWarning().noquote() << "WriterLockFile: the file system takes no native lock on" << m_path
                                 << "(" + QString::fromLocal8Bit(std::strerror(refused)) + "); the lock file alone holds it";
        std::optional<Failure> failed;
        if (refused != 0 && !takesNoNativeLocks(refused))
            failed = Failure::system("flock", refused);
        else if (!writeAll(fd, contents()))
            failed = Failure::system("write", errno);
        if (!failed) {
            m_fd = fd;
            return true;
        }
        ::unlink(path.constData());
        ::close(fd);
        return *failed;
    }
    if (errno != EEXIST)
        return Failure::system("open", errno);
    auto waited = std::make_unique<QLockFile>(m_path);
    if (!waited->tryLock(waitMs)) {
        // Held by another writer all the wait; any other reason is QLockFile's.
        if (waited->error() == QLockFile::LockFailedError)
            return false;
        return Failure::refused("QLockFile::tryLock", waited->error() == QLockFile::PermissionError
                                                              ? "the lock file cannot be made"
                                                              : "the lock file cannot be read or written");
    }
    m_waited = std::move(waited);
    return true;
}

void WriterLockFile::unlock()
{
    if (m_waited) {
        m_waited.reset();
        return;
    }
    if (m_fd < 0)
        return;
    // Removed while still held: no other writer takes it for one left behind
    // in between.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace corvel::platform
