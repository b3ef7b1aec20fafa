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

PinnedExecutable::PinnedExecutable(PinnedExecutable &&other) noexcept : m_fd(std::exchange(other.m_fd, -1))
{
}

PinnedExecutable &PinnedExecutable::operator=(PinnedExecutable &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

platform::Result<PinnedExecutable> PinnedExecutable::open(const QString &path)
{
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat linkStatus {};
    if (::lstat(nativePath.constData(), &linkStatus) != 0)
        return platform::Failure::system("lstat", errno);
    if (!S_ISREG(linkStatus.st_mode)) {
        const int why = S_ISDIR(linkStatus.st_mode) ? EISDIR : S_ISLNK(linkStatus.st_mode) ? ELOOP : EINVAL;
        return platform::Failure::system("lstat", why);
    }
    const QFileInfo info(path);
    if (info.canonicalFilePath().compare(info.absoluteFilePath(), Qt::CaseInsensitive) != 0)
        return platform::Failure::system("realpath", ELOOP);
    PinnedExecutable executable(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (executable.m_fd < 0)
        return platform::Failure::system("open", errno);
    struct stat fileStatus {};
    if (::fstat(executable.m_fd, &fileStatus) != 0)
        return platform::Failure::system("fstat", errno);
    // The file opened must be the one examined, and a regular file still.
    if (!S_ISREG(fileStatus.st_mode) || fileStatus.st_ino != linkStatus.st_ino || fileStatus.st_dev != linkStatus.st_dev)
        return platform::Failure::system("fstat", ESTALE);
    // Whoever may write the file or its folder could swap the program the
    // moment after it was checked.
    if (writableByOthers(fileStatus))
        return platform::Failure::system("file mode", EACCES);
    struct stat folderStatus {};
    if (::stat(QFile::encodeName(info.absolutePath()).constData(), &folderStatus) != 0)
        return platform::Failure::system("stat", errno);
    if (writableByOthers(folderStatus))
        return platform::Failure::system("folder mode", EACCES);
    return executable;
}

platform::Result<QByteArray> PinnedExecutable::sha256Hex() const
{
    // OpenSSL's digest: an installer of a hundred megabytes is hashed while
    // the user waits.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return platform::Failure::refused("EVP_DigestInit_ex", "OpenSSL made no digest");
    std::vector<char> buffer(1 << 20);
    off_t offset = 0;
    for (;;) {
        const ssize_t read = ::pread(m_fd, buffer.data(), buffer.size(), offset);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return platform::Failure::system("pread", errno);
        if (read == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), size_t(read)) != 1)
            return platform::Failure::refused("EVP_DigestUpdate", "OpenSSL made no digest");
        offset += read;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return platform::Failure::refused("EVP_DigestFinal_ex", "OpenSSL made no digest");
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

platform::Result<qint64> PinnedExecutable::size() const
{
    struct stat status {};
    if (::fstat(m_fd, &status) != 0)
        return platform::Failure::system("fstat", errno);
    return qint64(status.st_size);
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

platform::Result<qint64> PinnedExecutable::startDetached(const QStringList &arguments,
                                                        const QString &workingDirectory) const
{
    qint64 started = 0;
    // The detached child inherits the descriptor up to its exec, so the entry
    // names this very file there too. Qt says no more than that it failed.
    if (!QProcess::startDetached(imagePath(), arguments, workingDirectory, &started) || started <= 0)
        return platform::Failure::refused("QProcess::startDetached", "the program did not start");
    return started;
}

} // namespace corvel
