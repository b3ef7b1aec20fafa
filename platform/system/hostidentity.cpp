#include "platform/system/hostidentity.h"

#include <QFile>

#include <unistd.h>

#include <vector>

#include "platform/system/peeridentity.h"
#include "platform/system/processelevation.h"

namespace corvel {

QString LinuxHostIdentity::ownExecutablePath() const
{
    std::vector<char> buffer(32768);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || std::size_t(length) >= buffer.size())
        return {};
    return QFile::decodeName(QByteArray(buffer.data(), length));
}

std::optional<qint64> LinuxHostIdentity::ownSessionId() const
{
    return processSessionId(::getpid());
}

std::optional<qint64> LinuxHostIdentity::processSessionId(qint64 processId) const
{
    return PeerIdentity::system().processSessionId(processId);
}

std::optional<bool> LinuxHostIdentity::processIsElevated(qint64 processId) const
{
    return corvel::processIsElevated(processId);
}

} // namespace corvel
