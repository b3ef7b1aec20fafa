#pragma once

#include <QString>
#include <QTemporaryDir>

// Code signing for tests, all through the openssl command line: a trusted
// authority with its revocation list and a time-stamp authority under it, and
// a second authority nobody trusts. Signers are code-signing certificates by
// name; `sign` appends the signature block the update's signature check reads.
class TestCodeSigning
{
public:
    enum class Authority { Trusted, Untrusted };

    // Empty on success, else why it could not be made.
    QString create();

    // A code-signing certificate with this common name under `id`.
    QString issueSigner(const QString &id, const QString &commonName, Authority authority = Authority::Trusted);
    // Revokes a signer of the trusted authority and renews the revocation list.
    QString revoke(const QString &id);

    // The trusted authority's certificate and its current revocation list.
    QString trustFile() const { return path(QStringLiteral("trust.pem")); }

    // Appends to `file` a CMS signature of its bytes by signer `id` and, unless
    // `timeStamped` is false, a time-stamp token over that signature.
    QString sign(const QString &file, const QString &id, bool timeStamped = true) const;

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString makeAuthority(const QString &name, const QString &commonName);
    QString issue(const QString &id, const QString &commonName, const QString &extensions, Authority authority);
    QString renewRevocationList();

    QTemporaryDir m_dir;
};
