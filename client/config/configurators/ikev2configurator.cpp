/*
 * Issues an IKEv2 client by running NSS tools inside the server's container, then wraps the result
 * as a client configuration. createConfig() calls prepareServerConfig(), which issues a
 * certificate, exports it to a PKCS#12 file and reads that file and the CA file back;
 * genIkev2Config() then turns the data into JSON text. The random client id ties the steps
 * together, being both the nickname in the database and the name of the exported file. Errors
 * travel through errorCode, and one set there ends in a configuration without a client part.
 */
#include "client/config/configurators/ikev2configurator.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include "client/remotehost/ssh/sshsession.h"
#include "common/utils/utils.h"

namespace corvel {

namespace {

const QString kIkev2ClientsFolder = QStringLiteral("/opt/corvel/ikev2/clients/");
const QString kCaFile = QStringLiteral("/etc/ipsec.d/ca_cert_base64.p12");

// Bash is needed for the "<(...)" part, which feeds certutil random bytes so that it does not ask
// for keyboard input. The single argument fills all three "%1" places: nickname, common name and
// subject alternative name.
QString issueCertificateCommand(const QString &clientId)
{
    return QStringLiteral("certutil -z <(head -c 1024 /dev/urandom) -S -c \"IKEv2 VPN CA\" -n \"%1\" "
                          "-s \"O=IKEv2 VPN,CN=%1\" -k rsa -g 3072 -v 120 -d sql:/etc/ipsec.d -t \",,\" "
                          "--keyUsage digitalSignature,keyEncipherment --extKeyUsage serverAuth,clientAuth -8 \"%1\"")
        .arg(clientId);
}

// The nickname must be the one the issuing command used, or pk12util finds no certificate to
// export.
QString exportCertificateCommand(const QString &password, const QString &clientId, const QString &file)
{
    return QStringLiteral("pk12util -W \"%1\" -d sql:/etc/ipsec.d -n \"%2\" -o \"%3\"").arg(password, clientId, file);
}

} // namespace

Ikev2Configurator::Ikev2Configurator(SshSession *sshSession, QObject *parent) : ConfiguratorBase(sshSession, parent)
{
}

// Each step runs only when the ones before it succeeded, so a failed
// certificate step can never come back as a configuration without a
// certificate.
Ikev2Configurator::ConnectionData Ikev2Configurator::prepareServerConfig(const ServerCredentials &credentials,
                                                                        DockerContainer container,
                                                                        ErrorCode &errorCode)
{
    ConnectionData data;
    data.host = credentials.hostName;
    data.clientId = Utils::getRandomString(16);
    // An id "ab12" gives "/opt/corvel/ikev2/clients/ab12.p12" inside the container.
    const QString certFile = kIkev2ClientsFolder + data.clientId + QStringLiteral(".p12");

    errorCode = sshSession()->runContainerScript(credentials, container, issueCertificateCommand(data.clientId));
    if (errorCode != ErrorCode::NoError)
        return data;
    errorCode = sshSession()->runContainerScript(credentials, container,
                                                 exportCertificateCommand(data.password, data.clientId, certFile));
    if (errorCode != ErrorCode::NoError)
        return data;
    data.clientCert = sshSession()->getTextFileFromContainer(container, credentials, certFile, errorCode);
    if (errorCode != ErrorCode::NoError)
        return data;
    // An empty file read without an error still counts as a failed copy, or the client would get a
    // configuration with no certificate.
    if (data.clientCert.isEmpty()) {
        errorCode = ErrorCode::SshScpFailureError;
        return data;
    }
    data.caCert = sshSession()->getTextFileFromContainer(container, credentials, kCaFile, errorCode);
    if (errorCode == ErrorCode::NoError && data.caCert.isEmpty())
        errorCode = ErrorCode::SshScpFailureError;

    // Only sizes are logged: the PKCS#12 data holds the client's private key.
    qDebug() << "Ikev2Configurator::ConnectionData client cert size:" << data.clientCert.size();
    qDebug() << "Ikev2Configurator::ConnectionData ca cert size:" << data.caCert.size();
    return data;
}

QString Ikev2Configurator::genIkev2Config(const ConnectionData &connectionData)
{
    QJsonObject config;
    config.insert(QStringLiteral("hostName"), connectionData.host);
    config.insert(QStringLiteral("userName"), connectionData.clientId);
    // PKCS#12 is binary, so Base64 makes it fit a JSON string.
    config.insert(QStringLiteral("cert"), QString::fromLatin1(connectionData.clientCert.toBase64()));
    config.insert(QStringLiteral("password"), connectionData.password);
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Indented));
}

ProtocolConfig Ikev2Configurator::createConfig(const ServerCredentials &credentials, DockerContainer container,
                                               const ContainerConfig &containerConfig, const DnsPair &dns,
                                               ErrorCode &errorCode)
{
    Q_UNUSED(dns)
    const Ikev2ProtocolConfig *existing = containerConfig.getIkev2ProtocolConfig();
    const ConnectionData data = prepareServerConfig(credentials, container, errorCode);
    if (errorCode != ErrorCode::NoError)
        return Ikev2ProtocolConfig();

    Ikev2ProtocolConfig config;
    // A host name already stored for the container wins here, while the client part records the
    // host just used.
    config.hostName = existing ? existing->hostName : data.host;
    config.isThirdPartyConfig = existing && existing->isThirdPartyConfig;
    Ikev2ClientConfig client;
    // The JSON text and the separate fields below carry the same values and must be changed
    // together.
    client.nativeConfig = genIkev2Config(data);
    client.hostName = data.host;
    client.userName = data.clientId;
    client.cert = QString::fromLatin1(data.clientCert.toBase64());
    client.password = data.password;
    client.clientId = data.clientId;
    config.setClientConfig(client);
    return config;
}

} // namespace corvel
