#pragma once

#include <QList>
#include <QString>

#include "common/core/containers.h"

namespace corvel::runningcontainers {

// The command that lists a server's running containers, one
// "name published-ports" line each.
inline constexpr char kListCommand[] = "sudo docker ps --format '{{.Names}} {{.Ports}}'";

// A container of the product that runs on the server, as its line shows it.
struct Found
{
    DockerContainer container = DockerContainer::None;
    int port = 0; // the published host port; 0 when none could be read
    TransportProto transportProto = TransportProto::Udp;
    QString line; // the whole line, for readers that look at every port
};

// The product's containers in the list's output that this client can manage:
// unknown names, the unsupported kinds and the WireGuard family are left
// out, and so are lines far longer than any Docker prints. A container
// listed more than once is found once, as its last line shows it, so that
// the work per container stays bounded whatever the server printed. In the
// order of those lines.
QList<Found> parse(const QString &output);

} // namespace corvel::runningcontainers
