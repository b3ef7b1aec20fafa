// What a local client hands the privileged service as records: a proxy-core
// document (its listeners), a kill-switch peer record, an allowed range and
// a tunnel address, each checked before the service acts on it.
#include <QJsonDocument>
#include <QJsonObject>

#include "fuzzsupport.h"
#include "service/network/killswitch/allowedrange.h"
#include "service/network/killswitch/peertrafficrequest.h"
#include "service/network/router/tunneladdress.h"
#include "service/xray/inboundcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QString text = kyfuzz::text(data, size);
    corvel::isValidAllowedRange(text);
    corvel::allowedRangePrefix(text);
    corvel::TunnelAddress::isTunnelHostAddress(text);
    const QJsonObject record = QJsonDocument::fromJson(kyfuzz::bytes(data, size)).object();
    corvel::hasOnlyClientInbounds(record);
    if (corvel::isValidPeerTrafficRequest(record))
        corvel::peerTrafficInterfaceConfig(record);
    corvel::peerTrafficSplitTunnelType(record);
    return 0;
}
