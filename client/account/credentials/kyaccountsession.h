#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace corvel {

// The rules of the kept sign-in's blob: {"token":..., "email":...}.
class KyAccountSession
{
public:
    static constexpr int kMaxTokenChars = 1024;
    static constexpr int kMaxEmailChars = 320;
    static constexpr int kMaxBlobBytes = 2560;

    static bool isUsableToken(const QString &token) { return !token.isEmpty() && token.size() <= kMaxTokenChars; }
    // The blob to store; nullopt when the token, the name or the blob is out of bounds.
    static std::optional<QByteArray> blob(const QString &token, const QString &email);
    // The stored blob as an object; nullopt when it is none. A blob over the
    // size bound counts as empty.
    static std::optional<QJsonObject> object(const QByteArray &blob);
    // The object when it is a valid session; nullopt otherwise.
    static std::optional<QJsonObject> validSession(const QByteArray &blob);
};

} // namespace corvel
