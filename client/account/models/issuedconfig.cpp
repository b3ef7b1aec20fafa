/*
 * Reads one issued configuration from its JSON object.
 */
#include "client/account/models/issuedconfig.h"

#include "common/model/jsonfields.h"

namespace corvel {

IssuedConfig IssuedConfig::fromJson(const QJsonObject &entry)
{
    using jsonfield::text;
    // Values are matched to fields by position, and all are strings, so a swapped pair would still
    // compile.
    return IssuedConfig{text(entry, "installation_uuid"), text(entry, "worker_last_updated"),
                        text(entry, "last_downloaded"),   text(entry, "source_type"),
                        text(entry, "os_version"),        text(entry, "server_country_name"),
                        text(entry, "server_country_code")};
}

} // namespace corvel
