#pragma once

#include <QString>

#include "common/core/containers.h"

namespace corvel::ServerLayout {

// Where the client keeps everything on a self-hosted server. The host
// scripts spell the same names; their tests hold them to these.
inline constexpr char kProductFolder[] = "/opt/corvel";
inline constexpr char kDnsNetwork[] = "corvel-dns-net";
inline constexpr char kDnsSubnet[] = "172.29.172.0/24";
inline constexpr char kDnsBridge[] = "crv0";
inline constexpr char kDataVolumeSuffix[] = "-data";

// The family's resolver on the DNS network.
QString dnsResolverAddress();
// "/opt/corvel/<container name>", owned by the SSH user.
QString buildFolder(DockerContainer container);
// "<container name>-data", mounted at /data by the containers that keep state.
QString dataVolume(DockerContainer container);

} // namespace corvel::ServerLayout
