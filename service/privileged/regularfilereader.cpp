#include "service/privileged/regularfilereader.h"

#include <QFile>

#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/owneddescriptor.h"
#include "service/privileged/secretwipe.h"

namespace corvel {

namespace {

// Into bytes, which hold maxSize + 1 bytes afterwards; used is what was read.
bool readWhole(const QByteArray &encodedPath, qint64 maxSize, QByteArray &bytes, qsizetype &used)
{
    // No link is followed, a pipe or device does not block the open, and the
    // descriptor does not leak into a child.
    const platform::OwnedDescriptor file(::open(encodedPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return false;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 1 || status.st_size > maxSize)
        return false;

    // One byte more than allowed shows a file that grew since the check.
    bytes.resize(maxSize + 1);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t count = ::read(file.get(), bytes.data() + total, std::size_t(bytes.size() - total));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            break;
        total += count;
    }
    used = total;
    return total >= 1 && total <= maxSize;
}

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

bool RegularFileReader::read(const QString &path, const std::optional<CallerIdentity> &caller)
{
    wipe();
    const QByteArray encodedPath = QFile::encodeName(path);
    if (encodedPath.isEmpty() || encodedPath.contains('\0'))
        return false;

    // Owned by the reading thread as much as by this call: a read that
    // outlives the wait finishes on its own and wipes what it got.
    struct Outcome
    {
        ~Outcome() { wipeMemory(bytes.data(), std::size_t(bytes.size())); }
        QByteArray bytes;
        qsizetype used = 0;
        bool ok = false;
    };
    auto outcome = std::make_shared<Outcome>();
    const qint64 limit = maxSize;
    auto job = [encodedPath, limit, outcome] {
        outcome->ok = readWhole(encodedPath, limit, outcome->bytes, outcome->used);
    };
    if (!caller) {
        job();
    } else if (!runWithCallerFileIdentity(*caller, job, kCallerReadWaitMs)) {
        return false;
    }
    buffer = std::move(outcome->bytes);
    used = outcome->used;
    if (!outcome->ok) {
        wipe();
        return false;
    }
    return true;
}

} // namespace corvel
