#include "tests/support/https/testcertificateauthority.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>

namespace {

QString runOpenssl(const QStringList &arguments)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return QStringLiteral("openssl is not installed");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(openssl, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.value(0), QString::fromLocal8Bit(process.readAll()).trimmed());
    return {};
}

const QStringList kEcKey { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };

} // namespace

QString TestCertificateAuthority::create()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder for the test CA");
    const QString error = runOpenssl(QStringList { "req", "-x509" } + kEcKey
                                     + QStringList { "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "3",
                                                     "-subj", "/CN=Kestrel Yard Test CA" });
    if (!error.isEmpty())
        return error;
    m_certificates = QSslCertificate::fromPath(path("ca.pem"));
    return m_certificates.isEmpty() ? QStringLiteral("the test CA cannot be read") : QString();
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
    extensions.close();
    const QString key = path(name + ".key");
    const QString certificate = path(name + ".pem");
    const QString subject = "/CN=" + (dnsNames.isEmpty() ? ipAddresses.value(0) : dnsNames.first());
    *error = runOpenssl(QStringList { "req" } + kEcKey
                        + QStringList { "-keyout", key, "-out", path(name + ".csr"), "-subj", subject });
    if (error->isEmpty())
        *error = runOpenssl({ "x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.pem"), "-CAkey",
                              path("ca.key"), "-CAcreateserial", "-out", certificate, "-days", "3", "-extfile",
                              path(name + ".ext") });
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
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(m_certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
