// Server records as JSON from outside (a key's payload, a backup, a file):
// classified, read into the model and written back.
#include <QJsonDocument>
#include <QJsonObject>

#include "common/model/apiv2serverconfig.h"
#include "common/model/containerconfig.h"
#include "common/model/legacyapiv1serverconfig.h"
#include "common/model/nativeserverconfig.h"
#include "common/model/selfhostedserverconfig.h"
#include "common/model/serverconfigtype.h"
#include "common/model/thirdpartyserverconfig.h"
#include "fuzzsupport.h"

using namespace corvel;

// Parses the input as JSON, lets the detected config type pick the model class that reads it, then
// reads the same record as a container too. Results are discarded, so the run checks that
// conversion survives, not that the output matches the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QJsonDocument document = QJsonDocument::fromJson(kyfuzz::bytes(data, size));
    // Malformed JSON or a top-level array gives an empty object here, so such input still reaches
    // the classifier and the readers.
    const QJsonObject record = document.object();
    switch (getConfigType(record)) {
    case ServerConfigType::ApiV2Free:
    case ServerConfigType::ApiV2Premium:
    case ServerConfigType::ApiV2ExternalPremium: ApiV2ServerConfig::fromJson(record).toJson(); break;
    case ServerConfigType::LegacyApiV1:
    case ServerConfigType::LegacyApiV1Other: LegacyApiV1ServerConfig::fromJson(record); break;
    case ServerConfigType::SelfHosted: SelfHostedServerConfig::fromJson(record).toJson(); break;
    case ServerConfigType::ThirdParty: ThirdPartyServerConfig::fromJson(record).toJson(); break;
    case ServerConfigType::Native:
    // A record classed as invalid is still read, through the native model.
    case ServerConfigType::Invalid: NativeServerConfig::fromJson(record).toJson(); break;
    }
    ContainerConfig::fromJson(record).toJson();
    return 0;
}
