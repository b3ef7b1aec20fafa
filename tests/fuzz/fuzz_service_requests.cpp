// What a local client hands the privileged service as records: a proxy-core
// document (its listeners), a kill-switch peer record, an allowed range and
// a tunnel address, each checked before the service acts on it. A peer
// record the service takes is one server host, no site wider than a /8 and
// lists no longer than the bound; whatever else, nothing crashes.
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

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
    corvel::readSplitTunnelType(record);
    const std::optional<corvel::PeerTrafficRequest> request = corvel::PeerTrafficRequest::read(record);
    if (!request)
        return 0;
    if (!corvel::isUnicastIpv4Address(request->server))
        std::abort();
    for (const QString &site : request->sites) {
        if (corvel::allowedRangePrefix(site).value_or(-1) < 8)
            std::abort();
    }
    const corvel::InterfaceConfig config = request->interfaceConfig();
    if (config.excludedAddresses.value(0) != request->server
        || config.allowedDnsServers.size() > corvel::PeerTrafficRequest::kMaxListEntries
        || config.allowedIPAddressRanges.size() > corvel::PeerTrafficRequest::kMaxListEntries)
        std::abort();
    return 0;
}
