/*
 * Drives the openssl command line to make a self-signed authority and server certificates signed
 * by it, as files in one temporary folder. create() must succeed first: issue() signs with the
 * ca.key and ca.pem it leaves there, and trustInDefaultConfiguration() hands on the certificates
 * it loaded. Errors travel as text, and an empty string means success.
 */
#include "tests/support/https/testcertificateauthority.h"

#include "tests/support/https/opensslcommand.h"

#include <QFile>
#include <QSslConfiguration>

namespace {

// Spliced in after "req" for the authority and for servers alike. "-nodes" leaves the private key
// unencrypted; without it openssl would ask for a passphrase.
const QStringList kEcKey { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };

} // namespace

QString TestCertificateAuthority::create()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder for the test CA");
    const QString error = runOpensslCommand(QStringList { "req", "-x509" } + kEcKey
                                     + QStringList { "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "3",
                                                     "-subj", "/CN=Kestrel Yard Test CA" });
    if (!error.isEmpty())
        return error;
    // fromPath reports no error of its own: an unreadable or malformed file just gives an empty
    // list, hence the check below.
    m_certificates = QSslCertificate::fromPath(path("ca.pem"));
    if (m_certificates.isEmpty())
        return QStringLiteral("the test CA cannot be read");
    // Its certificate is public: programs that run as another user (the
    // proxy engine as the helper user) trust it too. The folder is not listed.
    const QFile::Permissions traverse = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                      | QFile::ExeOther;
    // Both changes are needed: QTemporaryDir makes its folder for the owner alone, so a readable
    // ca.pem stays out of reach until others may traverse the folder.
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (!QFile::setPermissions(m_dir.path(), traverse) || !QFile::setPermissions(path("ca.pem"), readable))
        return QStringLiteral("the test CA's certificate cannot be made readable");
    return {};
}

QString TestCertificateAuthority::certificateFile() const
{
    return path("ca.pem");
}

TestCertificateAuthority::Issued TestCertificateAuthority::issue(const QString &name, const QStringList &dnsNames,
                                                                 const QStringList &ipAddresses, QString *error) const
{
    QStringList alternatives;
    for (const QString &dns : dnsNames)
        alternatives << "DNS:" + dns;
    for (const QString &ip : ipAddresses)
        alternatives << "IP:" + ip;
    QFile extensions(path(name + ".ext"));
    if (!extensions.open(QIODevice::WriteOnly)
        || extensions.write("subjectAltName=" + alternatives.join(u',').toLatin1() + '\n') < 0) {
        *error = QStringLiteral("cannot write the certificate extensions");
        return {};
    }
    // Closing writes out the buffered text before openssl, another process, reads the file.
    extensions.close();
    const QString key = path(name + ".key");
    const QString certificate = path(name + ".pem");
    // The first DNS name, or the first IP address when there is none; value(0) gives an empty
    // string if both lists are empty.
    const QString subject = "/CN=" + (dnsNames.isEmpty() ? ipAddresses.value(0) : dnsNames.first());
    *error = runOpensslCommand(QStringList { "req" } + kEcKey
                        + QStringList { "-keyout", key, "-out", path(name + ".csr"), "-subj", subject });
    // The extensions are given at signing, because "x509 -req" does not by default carry them over
    // from the request.
    if (error->isEmpty())
        *error = runOpensslCommand({ "x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.pem"), "-CAkey",
                              path("ca.key"), "-CAcreateserial", "-out", certificate, "-days", "3", "-extfile",
                              path(name + ".ext") });
    // `error` must not be null: it is overwritten on success too, with the empty string.
    if (!error->isEmpty())
        return {};
    return { certificate, key };
}

TestCertificateAuthority::Issued TestCertificateAuthority::issueLoopback(QString *error) const
{
    return issue(QStringLiteral("loopback"), { QStringLiteral("localhost") }, { QStringLiteral("127.0.0.1") }, error);
}

void TestCertificateAuthority::trustInDefaultConfiguration() const
{
    // The default is a copy to change and put back. Sockets that already exist keep their old
    // configuration, so call this before the code under test connects.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(m_certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
