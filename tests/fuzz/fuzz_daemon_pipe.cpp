// Lines a client writes into the tunnel daemon's pipe, as the service's end
// of the pipe answers them (no daemon runs: every answer is refused or
// empty, nothing may crash).
#include <QByteArrayList>
#include <QLocalSocket>

#include "fuzzsupport.h"
#include "service/daemon/daemonlocalserverconnection.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    QLocalSocket socket;
    DaemonLocalServerConnection connection(&socket, 0, nullptr);
    for (const QByteArray &line : kyfuzz::bytes(data, size).split('\n'))
        connection.handleCommand(line);
    return 0;
}
