/*
 * Issues OpenVPN clients over SSH and rewrites stored profiles for local use or export. When
 * issuing, createConfig() fills the container's template with the server's variables;
 * prepareOpenVpnConfig() makes the key and request locally, uploads the request, has signCert()
 * sign it and reads the certificates back; the texts then replace the remaining placeholders. The
 * client id links the steps: it is the common name and the base name of the request and
 * certificate files. The adapting methods need no SSH session; they fill in DNS and pass the text
 * to OpenVpnProfileText.
 */
#include "client/config/configurators/openvpnconfigurator.h"

#include "client/config/configurators/clientcertrequest.h"
#include "client/config/configurators/openvpnprofiletext.h"
#include "client/config/configurators/openvpnudpprofile.h"
#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/protocolvars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/scriptlib/variablesubstitution.h"
#include "client/remotehost/ssh/sshsession.h"
#include "common/core/containerprops.h"
#include "common/utils/utils.h"

namespace corvel {

namespace {

const QString kOpenVpnFolder = QStringLiteral("/opt/corvel/openvpn");
const QString kOpenVpnClientsFolder = QStringLiteral("/opt/corvel/openvpn/clients");
const QString kCaCertPath = QStringLiteral("/opt/corvel/openvpn/pki/ca.crt");
const QString kIssuedFolder = QStringLiteral("/opt/corvel/openvpn/pki/issued");
const QString kTaKeyPath = QStringLiteral("/opt/corvel/openvpn/ta.key");

// signCert() builds the same path in its import command, so both must change together: id "ab12"
// is uploaded as "/opt/corvel/openvpn/clients/ab12.req".
QString requestPath(const QString &clientId)
{
    return QStringLiteral("%1/%2.req").arg(kOpenVpnClientsFolder, clientId);
}

// easy-rsa names the issued certificate after the name given at import, which is the client id.
QString issuedCertPath(const QString &clientId)
{
    return QStringLiteral("%1/%2.crt").arg(kIssuedFolder, clientId);
}

// The fetched texts go between the profile's inline tags: a text holding a
// tag of its own would add directives of the server's choosing.
bool fitsInlineBlock(const QString &text)
{
    return !text.isEmpty() && !text.contains(u'<') && !text.contains(u'>');
}

} // namespace

OpenVpnConfigurator::OpenVpnConfigurator(SshSession *sshSession, QObject *parent)
    : ConfiguratorBase(sshSession, parent)
{
}

// The id doubles as the certificate's common name. It is set even when OpenSSL fails, so callers
// must test the request and the key instead.
OpenVpnConnectionData OpenVpnConfigurator::createCertRequest()
{
    OpenVpnConnectionData data;
    data.clientId = Utils::getRandomString(32);
    const ClientCertRequest made = ClientCertRequest::create(data.clientId);
    data.request = made.request;
    data.privateKey = made.privateKey;
    return data;
}

// Imports the uploaded request under the client id, then signs it as a client certificate. The
// request file must already be in the container. The DNS pair only serves to build the script
// variables, and an error there returns before the script is run.
ErrorCode OpenVpnConfigurator::signCert(DockerContainer container, const ServerCredentials &credentials,
                                        const DnsPair &dns, const QString &clientId)
{
    const QString name = ContainerProps::containerToString(container);
    const QString importRequest = QStringLiteral("sudo docker exec -i %1 bash -c \"cd %2 && easyrsa import-req %3/%4.req %4\"")
                                      .arg(name, kOpenVpnFolder, kOpenVpnClientsFolder, clientId);
    // Batch mode stops easy-rsa from waiting for a typed confirmation; the export sits in the same
    // bash call because each docker exec starts a fresh shell.
    const QString signRequest =
        QStringLiteral("sudo docker exec -i %1 bash -c \"export EASYRSA_BATCH=1; cd %2 && easyrsa sign-req client %3\"")
            .arg(name, kOpenVpnFolder, clientId);
    const QString script = importRequest + u'\n' + signRequest;
    ErrorCode varsError = ErrorCode::NoError;
    const ScriptVariables vars = genBaseVars(credentials, container, dns.first, dns.second, &varsError);
    if (varsError != ErrorCode::NoError)
        return varsError;
    return sshSession()->runScript(credentials, SshSession::replaceVars(script, vars));
}

OpenVpnConnectionData OpenVpnConfigurator::prepareOpenVpnConfig(const ServerCredentials &credentials,
                                                                DockerContainer container, const DnsPair &dns,
                                                                ErrorCode &errorCode)
{
    OpenVpnConnectionData data = createCertRequest();
    // Checked before the upload, so a failed key leaves nothing on the server.
    if (data.request.isEmpty() || data.privateKey.isEmpty()) {
        errorCode = ErrorCode::OpenSslFailed;
        return data;
    }
    errorCode = sshSession()->uploadTextFileToContainer(container, credentials, data.request, requestPath(data.clientId));
    if (errorCode != ErrorCode::NoError)
        return data;
    errorCode = signCert(container, credentials, dns, data.clientId);
    if (errorCode != ErrorCode::NoError)
        return data;

    // The pairs point at fields of data, so data must stay in place until the loop ends. The
    // client certificate can be read only after signCert() has succeeded.
    const QList<QPair<QString, QString *>> reads{{kCaCertPath, &data.caCert},
                                                 {issuedCertPath(data.clientId), &data.clientCert},
                                                 {kTaKeyPath, &data.taKey}};
    for (const auto &[path, target] : reads) {
        *target = QString::fromUtf8(sshSession()->getTextFileFromContainer(container, credentials, path, errorCode));
        if (errorCode != ErrorCode::NoError)
            return data;
    }
    // Also catches a file that was read without an error but is empty.
    if (!fitsInlineBlock(data.caCert) || !fitsInlineBlock(data.clientCert) || !fitsInlineBlock(data.taKey))
        errorCode = ErrorCode::SshScpFailureError;
    return data;
}

ProtocolConfig OpenVpnConfigurator::createConfig(const ServerCredentials &credentials, DockerContainer container,
                                                 const ContainerConfig &containerConfig, const DnsPair &dns,
                                                 ErrorCode &errorCode)
{
    // A value that could change a server command also stays out of the profile.
    ErrorCode baseError = ErrorCode::NoError;
    ErrorCode protocolError = ErrorCode::NoError;
    const ScriptVariables vars = genBaseVars(credentials, container, dns.first, dns.second, &baseError)
        + genProtocolVarsForContainer(container, containerConfig, &protocolError);
    // Checked before prepareOpenVpnConfig(), so a refused value ends here without issuing a
    // client. If both calls failed, the base error is the one reported.
    errorCode = baseError != ErrorCode::NoError ? baseError : protocolError;
    if (errorCode != ErrorCode::NoError)
        return OpenVpnProtocolConfig();
    QString profile = substituteInTemplate(scriptData(ContainerScriptKind::OpenVpnTemplate, container), vars);

    const OpenVpnConnectionData data = prepareOpenVpnConfig(credentials, container, dns, errorCode);
    if (errorCode != ErrorCode::NoError)
        return OpenVpnProtocolConfig();

    profile.replace(QStringLiteral("$OPENVPN_CA_CERT"), data.caCert);
    profile.replace(QStringLiteral("$OPENVPN_CLIENT_CERT"), data.clientCert);
    profile.replace(QStringLiteral("$OPENVPN_PRIV_KEY"), data.privateKey);
    // A template without the key placeholder has nothing to put between the tags, so the tags go
    // too.
    if (!profile.contains(QStringLiteral("$OPENVPN_TA_KEY"))) {
        profile.remove(QStringLiteral("<tls-auth>"));
        profile.remove(QStringLiteral("</tls-auth>"));
    } else {
        profile.replace(QStringLiteral("$OPENVPN_TA_KEY"), OpenVpnProfileText::stripCommentLines(data.taKey));
    }

    OpenVpnProtocolConfig config;
    // The server part is carried over, so issuing a client does not lose it.
    if (const OpenVpnProtocolConfig *existing = containerConfig.getOpenVpnProtocolConfig())
        config.serverConfig = existing->serverConfig;
    OpenVpnClientConfig client;
    client.nativeConfig = profile;
    client.clientId = data.clientId;
    client.blockOutsideDns = false;
    config.setClientConfig(client);
    return config;
}

ProtocolConfig OpenVpnConfigurator::processConfigWithLocalSettings(const ConnectionSettings &settings,
                                                                   ProtocolConfig protocolConfig)
{
    // The profile shape the service runs stays as it is, also with site split
    // tunnelling: its "redirect-gateway def1" is part of that shape, and the
    // connection routes the sites once the tunnel is up.
    if (parseUdpProfile(protocolConfig.nativeConfig()))
        return protocolConfig;
    // The DNS step is evaluated first, so a backend-issued profile still gets its addresses but
    // skips the routing edits. If a DNS text is refused, the profile goes back unchanged.
    if (!processConfigWithDnsSettings(settings.dns(), protocolConfig) || settings.isApiConfig)
        return protocolConfig;
    protocolConfig.setNativeConfig(OpenVpnProfileText::adaptedForLocalRouting(protocolConfig.nativeConfig(), settings));
    return protocolConfig;
}

ProtocolConfig OpenVpnConfigurator::processConfigWithExportSettings(const DnsPair &dns, ProtocolConfig protocolConfig)
{
    // A refused DNS text also skips the routing edits, so the profile goes back exactly as stored.
    if (!processConfigWithDnsSettings(dns, protocolConfig))
        return protocolConfig;
    protocolConfig.setNativeConfig(OpenVpnProfileText::adaptedForExport(protocolConfig.nativeConfig(), dns));
    return protocolConfig;
}

} // namespace corvel
