/*
 * Makes the key texts for a configuration request and picks the one to send as public key, both by
 * protocol name.
 */
#include "client/account/controllers/protocolkeydata.h"

#include <QUuid>

namespace corvel {

ProtocolKeyData makeProtocolData(const QString &protocol)
{
    ProtocolKeyData data;
    // Each call makes a new random id, so a retry has to reuse the earlier data.
    if (protocol == QLatin1String("vless"))
        data[protocolkey::kXrayClientId] = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return data;
}

QString publicKeyFor(const QString &protocol, const ProtocolKeyData &data)
{
    if (protocol == QLatin1String("cwg"))
        return data[protocolkey::kCwgPublicKey];
    if (protocol == QLatin1String("vless"))
        return data[protocolkey::kXrayClientId];
    return {};
}

} // namespace corvel
