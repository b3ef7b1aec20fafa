#include "platform/shell/instancepeer.h"

#include <QStandardPaths>

#include <unistd.h>

#include "platform/system/peeridentity.h"

namespace corvel::platform {

QString instanceServerPath(const QString &name)
{
    // Qt makes sure the folder is the user's own and closed to others.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : runtime + u'/' + name;
}

bool isSameUserPeer(qintptr socketDescriptor)
{
    const std::optional<quint32> peer = PeerIdentity::system().clientUserId(socketDescriptor);
    return peer && *peer == quint32(::getuid());
}

} // namespace corvel::platform
