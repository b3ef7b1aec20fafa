#include "common/model/recorddisplayname.h"

#include "common/model/jsonfields.h"

namespace corvel {

QString recordDisplayName(const QJsonObject &record, ServerConfigType kind)
{
    const QString description = jsonfield::text(record, "description");
    if (isApiV2ConfigType(kind)) {
        const QString name = jsonfield::text(record, "name");
        return name.isEmpty() ? description : name;
    }
    if (isLegacyApiConfigType(kind))
        return description;
    switch (kind) {
    case ServerConfigType::SelfHosted:
    case ServerConfigType::Native:
    case ServerConfigType::ThirdParty:
        return description.isEmpty() ? jsonfield::text(record, "hostName") : description;
    default:
        return {};
    }
}

} // namespace corvel
