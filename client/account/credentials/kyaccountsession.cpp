/*
 * Builds and checks the JSON blob of the kept sign-in: blob makes one from a token and an email,
 * object only parses, and validSession adds the field rules on top of object.
 */
#include "client/account/credentials/kyaccountsession.h"

#include <QJsonDocument>

namespace corvel {

std::optional<QByteArray> KyAccountSession::blob(const QString &token, const QString &email)
{
    if (!isUsableToken(token) || email.size() > kMaxEmailChars)
        return std::nullopt;
    const QJsonObject session{{QStringLiteral("token"), token}, {QStringLiteral("email"), email}};
    const QByteArray bytes = QJsonDocument(session).toJson(QJsonDocument::Compact);
    // The field limits count characters and this one counts bytes: 1024 characters of three UTF-8
    // bytes each make 3072, over 2560.
    if (bytes.size() > kMaxBlobBytes)
        return std::nullopt;
    return bytes;
}

std::optional<QJsonObject> KyAccountSession::object(const QByteArray &blob)
{
    if (blob.size() > kMaxBlobBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(blob, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> KyAccountSession::validSession(const QByteArray &blob)
{
    std::optional<QJsonObject> session = object(blob);
    if (!session)
        return std::nullopt;
    const QJsonValue token = session->value(QStringLiteral("token"));
    const QJsonValue email = session->value(QStringLiteral("email"));
    if (!token.isString() || !isUsableToken(token.toString()))
        return std::nullopt;
    // A missing email is fine, but a JSON null is not undefined and fails here.
    if (!email.isUndefined() && (!email.isString() || email.toString().size() > kMaxEmailChars))
        return std::nullopt;
    return session;
}

} // namespace corvel
