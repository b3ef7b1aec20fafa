// An IKEv2 connection request as the service reads it off the main pipe: a
// map in Qt's stream format. One the service takes is exactly the three
// fields, within their bounds, with one server address or host name, and
// reads back the same.
#include <QDataStream>
#include <QVariantMap>

#include <cstdlib>

#include "common/ikev2/ikev2connectionrequest.h"
#include "fuzzsupport.h"
#include "platform/strongswan/ikeconnectionprofile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray bytes = kyfuzz::bytes(data, size);
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_6_4);
    QVariantMap map;
    stream >> map;
    const std::optional<corvel::Ikev2ConnectionRequest> request = corvel::Ikev2ConnectionRequest::fromMap(map);
    if (!request)
        return 0;
    if (request->certificate.isEmpty()
        || request->certificate.size() > corvel::Ikev2ConnectionRequest::kMaxCertificateBytes
        || request->password.size() > corvel::Ikev2ConnectionRequest::kMaxPasswordLength
        || !corvel::platform::IkeConnectionProfile::isServerAddress(request->server))
        std::abort();
    const std::optional<corvel::Ikev2ConnectionRequest> again =
        corvel::Ikev2ConnectionRequest::fromMap(request->toMap());
    if (!again || again->server != request->server || again->certificate != request->certificate
        || again->password != request->password)
        std::abort();
    return 0;
}
