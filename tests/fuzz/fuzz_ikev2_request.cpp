// An IKEv2 connection request as the service's front takes it: the server,
// the certificate's bytes and the password, the three arguments of the call
// once the service's gate read them (here the input cut at its first two
// 0xff bytes). One the service takes is within its bounds, names one server
// as the one host check takes it, holds a password without a NUL, and reads
// again the same.
#include <QHostAddress>

#include <cstdlib>

#include "common/ikev2/ikev2connectionrequest.h"
#include "common/vless/hostname.h"
#include "fuzzsupport.h"
#include "platform/strongswan/ikeconnectionprofile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray bytes = kyfuzz::bytes(data, size);
    const qsizetype first = bytes.indexOf('\xff');
    const qsizetype second = first < 0 ? -1 : bytes.indexOf('\xff', first + 1);
    if (second < 0)
        return 0;
    const QString server = QString::fromUtf8(bytes.left(first));
    const QByteArray certificate = bytes.mid(first + 1, second - first - 1);
    const QString password = QString::fromUtf8(bytes.mid(second + 1));
    const std::optional<corvel::Ikev2ConnectionRequest> request =
        corvel::Ikev2ConnectionRequest::read(server, certificate, password);
    if (!request)
        return 0;
    const QHostAddress address(request->server);
    if (request->certificate.isEmpty()
        || request->certificate.size() > corvel::Ikev2ConnectionRequest::kMaxCertificateBytes
        || request->password.size() > corvel::Ikev2ConnectionRequest::kMaxPasswordLength
        || request->password.contains(QChar(0)) || request->server.trimmed() != request->server
        || corvel::isNonCanonicalIpv4Host(request->server)
        || !corvel::platform::IkeConnectionProfile::isServerAddress(request->server)
        || (!address.isNull() && (address.isEqual(QHostAddress::AnyIPv4) || address.isEqual(QHostAddress::AnyIPv6))))
        std::abort();
    const std::optional<corvel::Ikev2ConnectionRequest> again =
        corvel::Ikev2ConnectionRequest::read(request->server, request->certificate, request->password);
    if (!again || again->server != request->server || again->certificate != request->certificate
        || again->password != request->password)
        std::abort();
    return 0;
}
