// A reply of the vendor's gateway: its object, the configuration it
// carries and the service data copied from it.
#include <QJsonObject>

#include "client/account/controllers/gatewayreply.h"
#include "fuzzsupport.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray reply = kyfuzz::bytes(data, size);
    readGatewayReplyObject(reply);
    for (const char *protocol : { "cwg", "xray", "openvpn" }) {
        QJsonObject config;
        ProtocolKeyData keys;
        decodeConfigFromReply(reply, QString::fromLatin1(protocol), keys, config);
        fillApiConfig(config, QStringLiteral("ky-vpn"), QString::fromLatin1(protocol), QStringLiteral("de"), reply);
    }
    return 0;
}
