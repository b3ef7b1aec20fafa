#include "platform/system/pinnedexecutable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel {

namespace {

bool writableByOthers(const struct stat &status)
{
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

PinnedExecutable::~PinnedExecutable()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

PinnedExecutable::PinnedExecutable(PinnedExecutable &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_refusal(other.m_refusal)
{
}

PinnedExecutable &PinnedExecutable::operator=(PinnedExecutable &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_refusal = other.m_refusal;
    }
    return *this;
}

PinnedExecutable PinnedExecutable::open(const QString &path)
{
    PinnedExecutable executable;
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat linkStatus {};
    if (::lstat(nativePath.constData(), &linkStatus) != 0 || !S_ISREG(linkStatus.st_mode)) {
        executable.m_refusal = Refusal::NotARegularFile;
        return executable;
    }
    const QFileInfo info(path);
    if (info.canonicalFilePath().compare(info.absoluteFilePath(), Qt::CaseInsensitive) != 0) {
        executable.m_refusal = Refusal::LinkedPath;
        return executable;
    }
    executable.m_fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat fileStatus {};
    if (executable.m_fd < 0 || ::fstat(executable.m_fd, &fileStatus) != 0) {
        executable.m_refusal = Refusal::Unreadable;
        return executable;
    }
    // The file opened must be the one examined, and a regular file still.
    if (!S_ISREG(fileStatus.st_mode) || fileStatus.st_ino != linkStatus.st_ino || fileStatus.st_dev != linkStatus.st_dev) {
        executable.m_refusal = Refusal::NotARegularFile;
        return executable;
    }
    // Whoever may write the file or its folder could swap the program the
    // moment after it was checked.
    struct stat folderStatus {};
    if (::stat(QFile::encodeName(info.absolutePath()).constData(), &folderStatus) != 0
        || writableByOthers(folderStatus) || writableByOthers(fileStatus)) {
        executable.m_refusal = Refusal::WritableByOthers;
        return executable;
    }
    return executable;
}

QByteArray PinnedExecutable::sha256Hex() const
{
    if (m_fd < 0 || m_refusal != Refusal::None)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t read = ::pread(m_fd, buffer, sizeof(buffer), offset);
        if (read < 0)
            return {};
        if (read == 0)
            break;
        hash.addData(QByteArrayView(buffer, read));
        offset += read;
    }
    return hash.result().toHex();
}

qint64 PinnedExecutable::size() const
{
    struct stat status {};
    if (m_fd < 0 || m_refusal != Refusal::None || ::fstat(m_fd, &status) != 0)
        return -1;
    return status.st_size;
}

QString PinnedExecutable::imagePath() const
{
    // Executing the descriptor's own /proc entry is what fexecve does: the
    // kernel runs the inode this descriptor holds, whatever the path names now.
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}

void PinnedExecutable::start(QProcess &process, const QStringList &arguments) const
{
    process.start(imagePath(), arguments);
}

bool PinnedExecutable::startDetached(const QStringList &arguments, const QString &workingDirectory, qint64 *pid) const
{
    if (m_fd < 0 || m_refusal != Refusal::None)
        return false;
    qint64 started = 0;
    // The detached child inherits the descriptor up to its exec, so the entry
    // names this very file there too.
    if (!QProcess::startDetached(imagePath(), arguments, workingDirectory, &started) || started <= 0)
        return false;
    if (pid)
        *pid = started;
    return true;
}

} // namespace corvel
