#include "platform/system/pinnedexecutable.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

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
    // OpenSSL's digest: an installer of a hundred megabytes is hashed while
    // the user waits.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    std::vector<char> buffer(1 << 20);
    off_t offset = 0;
    for (;;) {
        const ssize_t read = ::pread(m_fd, buffer.data(), buffer.size(), offset);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return {};
        if (read == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), size_t(read)) != 1)
            return {};
        offset += read;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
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
