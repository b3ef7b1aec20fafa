#pragma once

#include <QJsonArray>
#include <QString>

#include <optional>

#include "common/model/serverconfig.h"
#include "common/model/serverconfigtype.h"

class SecureServersRepository;

namespace corvel {

// A stored server record read as its own kind, as far as connecting needs it.
struct StoredServer
{
    ServerConfigType kind = ServerConfigType::Invalid;
    ServerConfig config;
    QJsonArray sendPayload; // gateway records only

    bool isGateway() const { return isApiV2ConfigType(kind); }
    // Nothing for legacy, unknown and missing records and unreadable ones.
    static std::optional<StoredServer> read(const SecureServersRepository &servers, const QString &id);
    // The record read as the given kind; nothing for a kind without a reader.
    static std::optional<StoredServer> readAs(const SecureServersRepository &servers, const QString &id,
                                              ServerConfigType kind);
};

} // namespace corvel
