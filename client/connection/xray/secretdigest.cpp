/*
 * Gives secrets a keyed fingerprint so that diagnostics can compare them without showing them. The
 * key object returns the stored key or creates one, and digestSummary applies whatever key it is
 * handed, reporting only presence and length when there is none.
 */
#include "client/connection/xray/secretdigest.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace corvel {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::optional<QByteArray> readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads up to 33 bytes so that a longer file is noticed; only exactly 32 bytes count as a key.
    const QByteArray key = file.read(SecretDigestKey::kKeyBytes + 1);
    if (key.size() != SecretDigestKey::kKeyBytes)
        return std::nullopt;
    return key;
}

QByteArray randomKey()
{
    QByteArray key(SecretDigestKey::kKeyBytes, Qt::Uninitialized);
    // Fills 32 / 4 = 8 words. The key length must stay a multiple of 4, or the last bytes would
    // remain uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    return key;
}

// The key is written to a private temporary file first, so no reader ever
// sees it with wider rights or half written.
bool createKeyFile(const QString &path, const QByteArray &key)
{
    const QString temporary = path + QStringLiteral(".new");
    // NewOnly fails on an existing file, so a leftover from an interrupted attempt has to go
    // first.
    QFile::remove(temporary);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
        return false;
    const bool written = file.write(key) == key.size() && file.flush();
    file.close();
    if (!written || !QFile::setPermissions(temporary, kOwnerOnly)) {
        QFile::remove(temporary);
        return false;
    }
    // QFile::rename does not overwrite, so the target is removed before it.
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace

SecretDigestKey::SecretDigestKey(QString folder) : m_folder(std::move(folder)) {}

QString SecretDigestKey::filePath() const
{
    return m_folder + QStringLiteral("/ky-secret-digest.key");
}

std::optional<QByteArray> SecretDigestKey::key() const
{
    if (std::optional<QByteArray> existing = readKeyFile(filePath()))
        return existing;
    if (!QDir().mkpath(m_folder))
        return std::nullopt;
    const QByteArray fresh = randomKey();
    if (!createKeyFile(filePath(), fresh))
        return std::nullopt;
    // Returns what the disk holds, not the fresh bytes, so a key that cannot be read back is not
    // used.
    return readKeyFile(filePath());
}

QJsonObject digestSummary(const QJsonValue &value, const std::optional<QByteArray> &key)
{
    if (!value.isString())
        return QJsonObject{{QStringLiteral("present"), false}, {QStringLiteral("utf8Bytes"), 0}};
    // Counts UTF-8 bytes, not characters: "é" gives 2. An empty text is still present, with 0
    // bytes.
    const QByteArray utf8 = value.toString().toUtf8();
    QJsonObject summary{{QStringLiteral("present"), true}, {QStringLiteral("utf8Bytes"), utf8.size()}};
    if (key) {
        summary.insert(QStringLiteral("hmacSha256"),
                       QString::fromLatin1(
                           QMessageAuthenticationCode::hash(utf8, *key, QCryptographicHash::Sha256).toHex()));
    }
    return summary;
}

} // namespace corvel
