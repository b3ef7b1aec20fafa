#pragma once

#include <QJsonObject>
#include <QStringList>

class IpcInterfaceReplica;
class QRemoteObjectNode;

// What a hostile local user does with the client program's own connection
// to the service (the peer check admits it): commands beginning "hostile-",
// one JSON answer each. Described in hostilecommands.cpp.
class HostileCommands
{
public:
    static bool handles(const QString &command) { return command.startsWith(QLatin1String("hostile-")); }
    QJsonObject run(IpcInterfaceReplica *service, const QStringList &words);
    ~HostileCommands();

private:
    struct Held;
    Held *held = nullptr;
};
