#include "client/connection/storedserver.h"

#include "common/settings/secureserversrepository.h"

namespace corvel {

std::optional<StoredServer> StoredServer::read(const SecureServersRepository &servers, const QString &id)
{
    return readAs(servers, id, servers.serverConfigType(id));
}

std::optional<StoredServer> StoredServer::readAs(const SecureServersRepository &servers, const QString &id,
                                                 ServerConfigType kind)
{
    StoredServer server;
    server.kind = kind;
    switch (server.kind) {
    case ServerConfigType::ApiV2Free:
    case ServerConfigType::ApiV2Premium:
    case ServerConfigType::ApiV2ExternalPremium:
        if (const auto record = servers.apiV2Server(id)) {
            server.config = *record;
            server.sendPayload = record->sendPayload;
            return server;
        }
        break;
    case ServerConfigType::SelfHosted:
        // The connection never asks for the server's own DNS container, so
        // the common DNS fallback rule applies.
        if (const auto record = servers.selfHostedServer(id)) {
            server.config = *record;
            return server;
        }
        break;
    case ServerConfigType::Native:
        if (const auto record = servers.nativeServer(id)) {
            server.config = *record;
            return server;
        }
        break;
    case ServerConfigType::ThirdParty:
        if (const auto record = servers.thirdPartyServer(id)) {
            server.config = *record;
            return server;
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace corvel
