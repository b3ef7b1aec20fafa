/*
 * Answers from /proc/self/exe and the effective user id, without caching.
 */
#include "platform/system/hostidentity.h"

#include <QFile>

#include <unistd.h>

#include <vector>

namespace corvel {

QString LinuxHostIdentity::ownExecutablePath() const
{
    std::vector<char> buffer(32768);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path silently, so a completely filled buffer counts as failure.
    if (length <= 0 || std::size_t(length) >= buffer.size())
        return {};
    return QFile::decodeName(QByteArray(buffer.data(), length));
}

quint32 LinuxHostIdentity::ownUserId() const
{
    return quint32(::geteuid());
}

} // namespace corvel
