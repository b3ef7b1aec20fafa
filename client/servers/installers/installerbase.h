#pragma once

#include <QObject>

#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"
#include "common/model/servercredentials.h"

namespace corvel {

class SshSession;

// Builds a container's default configuration before it is installed, and
// reads the settings of a container that already runs on a server back into
// its configuration, so that a server set up earlier, or from another
// device, is taken over without losing them. Installers hold no state: they
// are made for one operation and used on the caller's thread.
class InstallerBase : public QObject
{
    Q_OBJECT
public:
    explicit InstallerBase(QObject *parent = nullptr);

    // The record a new container of this kind starts from; the scan of a
    // server calls this base form directly, so scanned accounts come from
    // the server rather than from a fresh draw.
    virtual ContainerConfig createDefaultConfig(DockerContainer container, int port, TransportProto transportProto);

    // Changes only the fields the server shows and leaves `config` as it was
    // on any failure. The base form reads nothing.
    virtual ErrorCode extractConfigFromContainer(DockerContainer container, const ServerCredentials &credentials,
                                                 SshSession *session, ContainerConfig &config);
};

} // namespace corvel
