#include "service/privileged/regularfilereader.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "service/privileged/secretwipe.h"

namespace corvel {

namespace {

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    const int fd;
};

} // namespace

RegularFileReader::RegularFileReader(qint64 maxSize)
    : maxSize(maxSize)
{
}

RegularFileReader::~RegularFileReader()
{
    wipe();
}

void RegularFileReader::wipe()
{
    wipeMemory(buffer.data(), std::size_t(buffer.size()));
    used = 0;
}

bool RegularFileReader::read(const QString &path)
{
    wipe();
    const QByteArray encodedPath = QFile::encodeName(path);
    if (encodedPath.isEmpty() || encodedPath.contains('\0'))
        return false;
    // No link is followed, a pipe or device does not block the open, and the
    // descriptor does not leak into a child.
    const Descriptor file(::open(encodedPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0)
        return false;
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 1 || status.st_size > maxSize)
        return false;

    // One byte more than allowed shows a file that grew since the check.
    buffer.resize(maxSize + 1);
    qsizetype total = 0;
    while (total < buffer.size()) {
        const ssize_t count = ::read(file.fd, buffer.data() + total, std::size_t(buffer.size() - total));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            wipe();
            return false;
        }
        if (count == 0)
            break;
        total += count;
    }
    used = total;
    if (total < 1 || total > maxSize) {
        wipe();
        return false;
    }
    return true;
}

} // namespace corvel
