#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// The random key of this installation under which configuration secrets are
// fingerprinted for diagnostics. An unsalted hash of a short id or a server
// name is reversed by trying candidates; a keyed one is not, while the same
// secret still gives the same fingerprint within one installation.
class SecretDigestKey
{
public:
    static constexpr int kKeyBytes = 32;

    // The key file lives in this folder, readable by its owner only.
    explicit SecretDigestKey(QString folder);

    QString filePath() const;
    // Reads the key, making it on first use; nothing when it cannot be kept.
    std::optional<QByteArray> key() const;

private:
    QString m_folder;
};

// {"present": true, "utf8Bytes": n, "hmacSha256": hex} for a text,
// {"present": false, "utf8Bytes": 0} for anything else. Without a key the
// fingerprint is left out.
QJsonObject digestSummary(const QJsonValue &value, const std::optional<QByteArray> &key);

} // namespace corvel
