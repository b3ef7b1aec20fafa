#pragma once

#include <QByteArray>
#include <QString>

namespace corvel {

// The one kind of file the certificate utility may import into the machine's
// store for a client: a PKCS#12 that opens with the password and carries
// exactly one end-entity certificate with its private key and no CA
// certificate. The bytes checked are the bytes the utility is given.
bool isImportableClientCertificate(const QByteArray &contents, const QString &password);

// The largest certificate file looked at.
inline constexpr qint64 maxCertificateFileSize = 1024 * 1024;

} // namespace corvel
