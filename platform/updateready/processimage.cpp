#include "platform/updateready/processimage.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel::platform {

std::optional<ProcessImage> ProcessImage::open(qint64 processId)
{
    if (processId <= 0)
        return std::nullopt;
    const QByteArray link = "/proc/" + QByteArray::number(processId) + "/exe";
    // The kernel's link leads to the image itself, not to whatever its path names now.
    const int fd = ::open(link.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return ProcessImage(fd, QFile::symLinkTarget(QString::fromLatin1(link)));
}

ProcessImage::~ProcessImage()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ProcessImage::ProcessImage(ProcessImage &&other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

} // namespace corvel::platform
