/*
 * Turns a stored server record into one common shape: the kind picks the repository getter, and a
 * shared lambda wraps whatever that getter found, or passes on its absence.
 */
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
    // The connection never asks for a self-hosted server's own DNS
    // container, so every kind is read through its common part.
    const auto stored = [kind](const auto &record) -> std::optional<StoredServer> {
        if (!record)
            return std::nullopt;
        // Filled by position, so the values must follow the struct's field order; the payload
        // starts out empty.
        return StoredServer{kind, *record, {}};
    };
    switch (kind) {
    case ServerConfigType::ApiV2Free:
    case ServerConfigType::ApiV2Premium:
    case ServerConfigType::ApiV2ExternalPremium: {
        const auto record = servers.apiV2Server(id);
        std::optional<StoredServer> server = stored(record);
        // The lambda carries over only the common part, so the payload is added here; an empty
        // result also means record must not be dereferenced.
        if (server)
            server->sendPayload = record->sendPayload;
        return server;
    }
    case ServerConfigType::SelfHosted:
        return stored(servers.selfHostedServer(id));
    case ServerConfigType::Native:
        return stored(servers.nativeServer(id));
    case ServerConfigType::ThirdParty:
        return stored(servers.thirdPartyServer(id));
    // Invalid lands here too, so read() gives nothing for it without fetching a record.
    default:
        return std::nullopt;
    }
}

} // namespace corvel
