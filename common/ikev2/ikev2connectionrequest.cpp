#include "common/ikev2/ikev2connectionrequest.h"

#include "platform/strongswan/ikeconnectionprofile.h"

namespace corvel {

namespace {

const QString kServer = QStringLiteral("server");
const QString kCertificate = QStringLiteral("certificate");
const QString kPassword = QStringLiteral("password");

template<typename T>
std::optional<T> field(const QVariantMap &map, const QString &name)
{
    const QVariant value = map.value(name);
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

} // namespace

QVariantMap Ikev2ConnectionRequest::toMap() const
{
    return { { kServer, server }, { kCertificate, certificate }, { kPassword, password } };
}

std::optional<Ikev2ConnectionRequest> Ikev2ConnectionRequest::fromMap(const QVariantMap &map)
{
    if (map.size() != 3)
        return std::nullopt;
    const std::optional<QString> server = field<QString>(map, kServer);
    const std::optional<QByteArray> certificate = field<QByteArray>(map, kCertificate);
    const std::optional<QString> password = field<QString>(map, kPassword);
    if (!server || !certificate || !password || !platform::IkeConnectionProfile::isServerAddress(*server)
        || certificate->isEmpty() || certificate->size() > kMaxCertificateBytes
        || password->size() > kMaxPasswordLength)
        return std::nullopt;
    return Ikev2ConnectionRequest { *server, *certificate, *password };
}

} // namespace corvel
