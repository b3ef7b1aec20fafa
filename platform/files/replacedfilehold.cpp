#include "platform/files/replacedfilehold.h"

#include <QFile>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

namespace corvel::platform {

ReplacedFileHold::ReplacedFileHold(const QString &path)
    : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
{
}

ReplacedFileHold::~ReplacedFileHold()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ReplacedFileHold::releaseInBackground()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    // The global pool finishes its tasks before the process ends.
    QThreadPool::globalInstance()->start([fd] { ::close(fd); });
}

} // namespace corvel::platform
