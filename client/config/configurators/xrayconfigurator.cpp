/*
 * Turns a container's Xray settings into the JSON a client runs, and into the JSON its server
 * runs. At set-up, key files are read from the container and a server document with one client is
 * written; later clients are added by reading that document back, appending an entry, uploading it
 * and restarting the container. Both paths then build the matching client document from the same
 * settings, so the two ends agree on flow, port and security. Third-party profiles bypass all
 * server work. Stored client documents are adjusted locally just before use, with no server
 * access. Failures travel as ErrorCode values, through return values or reference parameters.
 */
#include "client/config/configurators/xrayconfigurator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QUuid>

#include "client/config/configurators/xraystreamsettings.h"
#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/ssh/sshsession.h"
#include "common/core/containerprops.h"
#include "common/logging/classloggers.h"

namespace corvel {

using namespace xray_stream;

namespace {

const QString kServerConfigPath = QStringLiteral("/opt/corvel/xray/server.json");
const QString kUuidKeyPath = QStringLiteral("/opt/corvel/xray/xray_uuid.key");
const QString kPrivateKeyPath = QStringLiteral("/opt/corvel/xray/xray_private.key");
const QString kPublicKeyPath = QStringLiteral("/opt/corvel/xray/xray_public.key");
const QString kShortIdPath = QStringLiteral("/opt/corvel/xray/xray_short_id.key");
// Goes both into the client document's SOCKS inbound and into XrayClientConfig::localPort. The two
// have to agree, or whoever relies on localPort would look for the proxy where nothing listens.
const QString kLocalSocksPort = QStringLiteral("10808");
// Where older client documents had their inbound listen.
const QString kLegacyListenAddress = QStringLiteral("10.33.0.2");
// The container may still be writing a key file: a few reads, a pause between.
constexpr int kKeyFileAttempts = 3;
// Only the gaps between reads are slept through: three attempts give two pauses, so at most 1000
// ms on top of the reads themselves.
constexpr unsigned long kKeyFileRetryPauseMs = 500;

Logger &log()
{
    return class_loggers::xrayConfigurator;
}

// Turns the enum into a plain number for the log lines.
quint64 code(ErrorCode error)
{
    return quint64(error);
}

// An empty port means 443. Both the client's and the server's document take the port from here, so
// an unset port yields the same number on both ends.
QString serverPortText(const XrayServerConfig &server)
{
    return server.port.isEmpty() ? QStringLiteral("443") : server.port;
}

// One VLESS user entry, in the form either side needs. A client's outbound has to state
// "encryption" itself, so it passes true; in a server's client list the entry goes without it, as
// the server declares "decryption" once for the whole inbound. An empty flow is left out rather
// than written as an empty string.
QJsonObject vlessUser(const QString &id, const QString &flow, bool withEncryption)
{
    QJsonObject user{{QStringLiteral("id"), id}};
    if (withEncryption)
        user.insert(QStringLiteral("encryption"), QStringLiteral("none"));
    if (!flow.isEmpty())
        user.insert(QStringLiteral("flow"), flow);
    return user;
}

// Builds the complete client document: traffic enters through a SOCKS inbound on loopback and
// leaves through one VLESS outbound to hostName. publicKey and shortId matter only when the
// effective security is "reality"; otherwise they are ignored and may be empty.
QJsonObject clientDocument(const QString &hostName, const XrayServerConfig &server, const QString &clientId,
                           const QString &publicKey, const QString &shortId)
{
    QJsonObject stream = buildStreamSettings(server);
    if (effectiveSecurity(server) == QLatin1String("reality")) {
        // Extends the object made by buildStreamSettings instead of replacing it, so what that
        // function already put there stays. QJsonObject hands out copies, hence the insert back
        // into the stream at the end.
        QJsonObject reality = stream.value(QStringLiteral("realitySettings")).toObject();
        reality.insert(QStringLiteral("publicKey"), publicKey);
        reality.insert(QStringLiteral("shortId"), shortId);
        reality.insert(QStringLiteral("spiderX"), QString());
        stream.insert(QStringLiteral("realitySettings"), reality);
    }
    const QJsonObject vnext{{QStringLiteral("address"), hostName},
                            {QStringLiteral("port"), toInt(serverPortText(server))},
                            {QStringLiteral("users"), QJsonArray{vlessUser(clientId, effectiveFlow(server), true)}}};
    const QJsonObject outbound{{QStringLiteral("protocol"), QStringLiteral("vless")},
                               {QStringLiteral("settings"), QJsonObject{{QStringLiteral("vnext"), QJsonArray{vnext}}}},
                               {QStringLiteral("streamSettings"), stream}};
    const QJsonObject inbound{{QStringLiteral("listen"), QStringLiteral("127.0.0.1")},
                              {QStringLiteral("port"), kLocalSocksPort},
                              {QStringLiteral("protocol"), QStringLiteral("socks")},
                              {QStringLiteral("settings"), QJsonObject{{QStringLiteral("udp"), true}}}};
    return QJsonObject{{QStringLiteral("log"), QJsonObject{{QStringLiteral("loglevel"), QStringLiteral("error")}}},
                       {QStringLiteral("inbounds"), QJsonArray{inbound}},
                       {QStringLiteral("outbounds"), QJsonArray{outbound}}};
}

// The key material of a Reality server. The private key goes only into the server's document; the
// client configuration gets the public key and the short id.
struct RealityServerKeys
{
    QString privateKey;
    QString publicKey;
    QString shortId;
};

// Builds the first server document, with a single client in it. The user entry uses the same
// effectiveFlow as clientDocument, because a VLESS server and its client must name the same flow.
QJsonObject setupServerDocument(const XrayServerConfig &server, const QString &clientId, const RealityServerKeys &keys)
{
    QJsonObject stream = buildStreamSettings(server);
    if (effectiveSecurity(server) == QLatin1String("reality")) {
        // The server side of Reality has a different shape from the client side, so
        // realitySettings is written afresh here rather than extended. The site falls back to
        // camouflageHost(), and the SNI falls back to the site: with both unset, "dest" is the
        // camouflage host plus ":443" and "serverNames" holds that same host without the port.
        const QString site = server.site.isEmpty() ? camouflageHost() : server.site;
        stream.insert(QStringLiteral("realitySettings"),
                      QJsonObject{{QStringLiteral("dest"), site + QStringLiteral(":443")},
                                  {QStringLiteral("fingerprint"),
                                   server.fingerprint.isEmpty() ? QStringLiteral("chrome") : server.fingerprint},
                                  {QStringLiteral("privateKey"), keys.privateKey},
                                  {QStringLiteral("serverNames"), QJsonArray{server.sni.isEmpty() ? site : server.sni}},
                                  {QStringLiteral("shortIds"), QJsonArray{keys.shortId}}});
    }
    const QJsonObject settings{{QStringLiteral("clients"), QJsonArray{vlessUser(clientId, effectiveFlow(server), false)}},
                               {QStringLiteral("decryption"), QStringLiteral("none")}};
    const QJsonObject inbound{{QStringLiteral("port"), toInt(serverPortText(server))},
                              {QStringLiteral("protocol"), QStringLiteral("vless")},
                              {QStringLiteral("settings"), settings},
                              {QStringLiteral("streamSettings"), stream}};
    // The "freedom" outbound sends the clients' traffic straight on to its destination.
    return QJsonObject{{QStringLiteral("log"), QJsonObject{{QStringLiteral("loglevel"), QStringLiteral("error")}}},
                       {QStringLiteral("inbounds"), QJsonArray{inbound}},
                       {QStringLiteral("outbounds"), QJsonArray{QJsonObject{{QStringLiteral("protocol"), QStringLiteral("freedom")}}}}};
}

// The server's document with one more VLESS client; false (and the reason
// logged) when the text is not a server configuration this can extend.
bool appendClient(const QString &text, const QJsonObject &client, QJsonObject &root)
{
    // Empty text does not parse to an object either, so a server document that is missing or still
    // blank is refused here rather than replaced by a new one.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) {
        log().error() << "Failed to parse server config JSON";
        return false;
    }
    // root is filled before the remaining checks, so after a false return it may hold the document
    // without the new client. Use it only when the result is true.
    root = document.object();
    if (!root.contains(QStringLiteral("inbounds"))) {
        log().error() << "Server config missing 'inbounds' field";
        return false;
    }
    QJsonArray inbounds = root.value(QStringLiteral("inbounds")).toArray();
    if (inbounds.isEmpty()) {
        log().error() << "Server config has empty 'inbounds' array";
        return false;
    }
    // Only the first inbound is extended; any others are carried over as they are.
    QJsonObject inbound = inbounds.at(0).toObject();
    if (!inbound.contains(QStringLiteral("settings"))) {
        log().error() << "Inbound missing 'settings' field";
        return false;
    }
    // Each level taken out of a QJson container is a copy, so the change has to be put back from
    // the inside out: clients into settings, settings into inbound, inbound into the array, the
    // array into root. Leaving out one step would silently lose the new client. Existing clients
    // keep their places: a list of two becomes three with the new one last, and an absent list
    // starts with this one.
    QJsonObject settings = inbound.value(QStringLiteral("settings")).toObject();
    QJsonArray clients = settings.value(QStringLiteral("clients")).toArray();
    clients.append(client);
    settings.insert(QStringLiteral("clients"), clients);
    inbound.insert(QStringLiteral("settings"), settings);
    inbounds.replace(0, inbound);
    root.insert(QStringLiteral("inbounds"), inbounds);
    return true;
}

// Applies `change` to every object of the array under `key`; true when any
// of them changed.
template<typename Change>
bool editEach(QJsonObject &parent, const QString &key, Change change)
{
    // A missing key, or one that holds no array, reads as an empty array: the loop does nothing,
    // the result is false and the key is not created.
    QJsonArray array = parent.value(key).toArray();
    bool changed = false;
    for (qsizetype i = 0; i < array.size(); ++i) {
        // change works on a copy and must return true if it altered it; an alteration reported as
        // false is dropped.
        QJsonObject element = array.at(i).toObject();
        if (change(element)) {
            array.replace(i, element);
            changed = true;
        }
    }
    if (changed)
        parent.insert(key, array);
    return changed;
}

// Runs migrateXrayFingerprint over the fingerprint of both the TLS and the Reality settings, since
// a stream may carry either. A block is written back only when its value really changed, so an
// outbound that needs nothing stays as it was and reports false.
bool migrateStreamFingerprints(QJsonObject &outbound)
{
    QJsonObject stream = outbound.value(QStringLiteral("streamSettings")).toObject();
    bool changed = false;
    for (const QString &key : {QStringLiteral("tlsSettings"), QStringLiteral("realitySettings")}) {
        QJsonObject security = stream.value(key).toObject();
        const QString fingerprint = security.value(QStringLiteral("fingerprint")).toString();
        const QString migrated = migrateXrayFingerprint(fingerprint);
        if (migrated != fingerprint) {
            security.insert(QStringLiteral("fingerprint"), migrated);
            stream.insert(key, security);
            changed = true;
        }
    }
    if (changed)
        outbound.insert(QStringLiteral("streamSettings"), stream);
    return changed;
}

} // namespace

XrayConfigurator::XrayConfigurator(SshSession *sshSession, QObject *parent) : ConfiguratorBase(sshSession, parent)
{
}

// Reads one key file as a single line of text. Line breaks are removed throughout, so the newline
// that usually ends such a file does not end up inside a JSON value. A file that is empty, or
// holds only line breaks, counts as not yet written and is read again; after the last attempt that
// becomes XrayRealityKeysReadFailed, whichever key was asked for. The pauses block the calling
// thread.
ErrorCode XrayConfigurator::readContainerKeyFile(DockerContainer container, const ServerCredentials &credentials,
                                                 const QString &path, QString &text)
{
    text.clear();
    for (int attempt = 1; attempt <= kKeyFileAttempts; ++attempt) {
        ErrorCode error = ErrorCode::NoError;
        const QByteArray bytes = sshSession()->getTextFileFromContainer(container, credentials, path, error);
        // A missing file reads as empty and may still come; a read that
        // never reached the server is that failure, not a late file.
        if (error != ErrorCode::NoError) {
            log().error() << "Xray readContainerKeyFile: read failed path=" << path << " error=" << code(error);
            return error;
        }
        text = QString::fromUtf8(bytes).remove(u'\n').remove(u'\r');
        if (!text.isEmpty())
            return ErrorCode::NoError;
        text.clear();
        if (attempt < kKeyFileAttempts)
            QThread::msleep(kKeyFileRetryPauseMs);
    }
    log().error() << "Xray readContainerKeyFile: failed path=" << path;
    return ErrorCode::XrayRealityKeysReadFailed;
}

// Fetches the two values a Reality client needs. Whatever the cause, a failure comes back as
// XrayRealityKeysReadFailed; the original code is found only in the log line of
// readContainerKeyFile. After an error the outputs may be partly filled.
ErrorCode XrayConfigurator::readRealityKeyFiles(DockerContainer container, const ServerCredentials &credentials,
                                                QString &publicKey, QString &shortId)
{
    publicKey.clear();
    shortId.clear();
    if (readContainerKeyFile(container, credentials, kPublicKeyPath, publicKey) != ErrorCode::NoError) {
        log().error() << "Xray readRealityKeyFiles: failed path=" << kPublicKeyPath;
        return ErrorCode::XrayRealityKeysReadFailed;
    }
    if (readContainerKeyFile(container, credentials, kShortIdPath, shortId) != ErrorCode::NoError) {
        log().error() << "Xray readRealityKeyFiles: failed path=" << kShortIdPath;
        return ErrorCode::XrayRealityKeysReadFailed;
    }
    return ErrorCode::NoError;
}

// Builds the client configuration without changing the server. The keys are taken by value so that
// they can be filled in here: a caller that already has them saves the reads, while one that
// passes empty strings makes a Reality server's files be read. If just one is empty, both are
// fetched again. Check errorCode before using the result, as a failure returns a
// default-constructed config.
XrayProtocolConfig XrayConfigurator::buildClientProtocolConfig(const QString &hostName, DockerContainer container,
                                                               const ServerCredentials &credentials,
                                                               const XrayServerConfig &server, const QString &clientId,
                                                               ErrorCode &errorCode, QString publicKey, QString shortId)
{
    errorCode = ErrorCode::NoError;
    if (effectiveSecurity(server) == QLatin1String("reality") && (publicKey.isEmpty() || shortId.isEmpty())) {
        errorCode = readRealityKeyFiles(container, credentials, publicKey, shortId);
        if (errorCode != ErrorCode::NoError)
            return XrayProtocolConfig();
    }
    XrayProtocolConfig config;
    config.serverConfig = server;
    XrayClientConfig client;
    client.nativeConfig = QString::fromUtf8(
        QJsonDocument(clientDocument(hostName, server, clientId, publicKey, shortId)).toJson(QJsonDocument::Compact));
    client.localPort = kLocalSocksPort;
    client.clientId = clientId;
    config.setClientConfig(client);
    return config;
}

// Replaces the whole server document, then restarts the container. The order matters: Xray reads
// its configuration when it starts, so the new client is accepted only after a restart that
// follows the upload.
ErrorCode XrayConfigurator::uploadServerConfigAndRestart(const ServerCredentials &credentials,
                                                         DockerContainer container, const QJsonObject &serverConfig,
                                                         const DnsPair &dns)
{
    const QString text = QString::fromUtf8(QJsonDocument(serverConfig).toJson(QJsonDocument::Indented));
    ErrorCode error = sshSession()->uploadTextFileToContainer(container, credentials, text, kServerConfigPath,
                                                              ScpOverwriteMode::Replace);
    if (error != ErrorCode::NoError) {
        log().error() << "Failed to upload updated config";
        return error;
    }
    // genBaseVars reports through error, and the restart runs only if it succeeded, since the
    // command depends on the container name it supplies.
    const ScriptVariables vars = genBaseVars(credentials, container, dns.first, dns.second, &error);
    if (error == ErrorCode::NoError)
        error = sshSession()->runScript(credentials,
                                        SshSession::replaceVars(QStringLiteral("sudo docker restart $CONTAINER_NAME"), vars));
    if (error != ErrorCode::NoError)
        log().error() << "Failed to restart container";
    return error;
}

// Registers a new client on a self-hosted server and puts its configuration into containerConfig.
// containerConfig is changed only in the last step, so after an error it still holds what the
// caller passed in. For a third-party profile nothing is touched, and clientId is set only if a
// client configuration already exists.
ErrorCode XrayConfigurator::applyServerSettings(const ServerCredentials &credentials, DockerContainer container,
                                                ContainerConfig &containerConfig, const DnsPair &dns,
                                                QString *clientId)
{
    XrayProtocolConfig *xray = containerConfig.getXrayProtocolConfig();
    if (!xray) {
        log().error() << "Xray applyServerSettings: missing XrayProtocolConfig";
        return ErrorCode::InternalError;
    }
    // Refers into containerConfig, so it must not be used after protocolConfig is assigned at the
    // end.
    const XrayServerConfig &server = xray->serverConfig;
    if (server.isThirdPartyConfig) {
        log().info() << "Xray applyServerSettings: skipped (third-party/native profile)";
        if (clientId && xray->clientConfig)
            *clientId = xray->clientConfig->clientId;
        return ErrorCode::NoError;
    }
    log().info() << "Xray applyServerSettings: start" << " container=" << ContainerProps::containerToString(container)
                 << " host=" << credentials.hostName << " transport=" << server.transport
                 << " security=" << effectiveSecurity(server) << " port=" << server.port << " appendClient=" << quint64(1);

    QString publicKey;
    QString shortId;
    // Read before the server is changed: if the keys cannot be had, the call ends here, with no
    // client added that could not be given a working configuration.
    if (effectiveSecurity(server) == QLatin1String("reality")) {
        const ErrorCode error = readRealityKeyFiles(container, credentials, publicKey, shortId);
        if (error != ErrorCode::NoError) {
            log().error() << "Xray applyServerSettings: readRealityKeyFiles failed, error=" << code(error);
            return error;
        }
    }

    ErrorCode error = ErrorCode::NoError;
    const QString text = QString::fromUtf8(sshSession()->getTextFileFromContainer(container, credentials,
                                                                                  kServerConfigPath, error));
    if (error != ErrorCode::NoError) {
        log().error() << "Xray applyServerSettings: getTextFileFromContainer failed, error=" << code(error)
                      << " path=" << kServerConfigPath;
        return error;
    }
    log().info() << "Xray applyServerSettings: read server config, bytes=" << quint64(text.size());

    // Each call makes a fresh random id, so calling twice adds two clients and restarts the
    // container twice.
    const QString newClientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QJsonObject root;
    if (!appendClient(text, vlessUser(newClientId, effectiveFlow(server), false), root))
        return ErrorCode::XrayServerConfigInvalid;

    error = uploadServerConfigAndRestart(credentials, container, root, dns);
    if (error != ErrorCode::NoError) {
        log().error() << "Xray applyServerSettings: upload/restart failed, error=" << code(error);
        return error;
    }
    log().info() << "Xray applyServerSettings: server config uploaded and container restarted";

    if (clientId)
        *clientId = newClientId;
    // Passes on the keys read above, so that a Reality server's files are not read a second time.
    const XrayProtocolConfig built = buildClientProtocolConfig(credentials.hostName, container, credentials, server,
                                                               newClientId, error, publicKey, shortId);
    if (error != ErrorCode::NoError) {
        log().error() << "Xray applyServerSettings: buildClientProtocolConfig failed, error=" << code(error);
        return error;
    }
    containerConfig.protocolConfig = built;
    log().info() << "Xray applyServerSettings: done, clientId=" << newClientId;
    return ErrorCode::NoError;
}

// Gives a new client its configuration. On a self-hosted server this is not a mere read: it adds a
// client and restarts the container through applyServerSettings.
ProtocolConfig XrayConfigurator::createConfig(const ServerCredentials &credentials, DockerContainer container,
                                              const ContainerConfig &containerConfig, const DnsPair &dns,
                                              ErrorCode &errorCode)
{
    const XrayProtocolConfig *xray = containerConfig.getXrayProtocolConfig();
    // A third-party profile that already has a client configuration is returned unchanged. One
    // without it goes on: applyServerSettings then succeeds but leaves clientId empty, which is
    // reported below as InternalError.
    if (xray && xray->serverConfig.isThirdPartyConfig && xray->hasClientConfig()) {
        log().info() << "Xray createConfig: returning existing third-party client config without server SSH";
        errorCode = ErrorCode::NoError;
        return *xray;
    }
    if (!xray) {
        log().error() << "No XrayProtocolConfig found";
        errorCode = ErrorCode::InternalError;
        return XrayProtocolConfig();
    }

    // applyServerSettings writes into its argument, while this one is const, so it gets a copy
    // that is then dropped. Only the client id is kept; xray still points into the caller's
    // untouched containerConfig.
    ContainerConfig working = containerConfig;
    QString clientId;
    errorCode = applyServerSettings(credentials, container, working, dns, &clientId);
    if (errorCode != ErrorCode::NoError || clientId.isEmpty()) {
        log().error() << "Failed to prepare server config";
        if (errorCode == ErrorCode::NoError)
            errorCode = ErrorCode::InternalError;
        return XrayProtocolConfig();
    }
    // Empty keys make a Reality server's key files be read once more here.
    return buildClientProtocolConfig(credentials.hostName, container, credentials, xray->serverConfig, clientId,
                                     errorCode, QString(), QString());
}

// Writes the first server document from the keys in the container and gives the caller the
// matching first client. It replaces server.json entirely, so any clients added to it earlier
// would be lost. Unlike adding a client later, it does not restart the container.
ErrorCode XrayConfigurator::writeServerConfigForSetup(const ServerCredentials &credentials, DockerContainer container,
                                                      ContainerConfig &containerConfig)
{
    const XrayProtocolConfig *xray = containerConfig.getXrayProtocolConfig();
    if (!xray) {
        log().error() << "Xray writeServerConfigForSetup: missing XrayProtocolConfig";
        return ErrorCode::InternalError;
    }
    // A copy rather than a reference, so it does not depend on containerConfig, whose
    // protocolConfig is replaced at the end.
    const XrayServerConfig server = xray->serverConfig;
    if (server.isThirdPartyConfig) {
        log().info() << "Xray writeServerConfigForSetup: skipped (third-party/native profile)";
        return ErrorCode::NoError;
    }
    log().info() << "Xray writeServerConfigForSetup: start container=" << ContainerProps::containerToString(container)
                 << " transport=" << server.transport << " security=" << effectiveSecurity(server)
                 << " port=" << server.port;

    QString clientId;
    // The first client's id is not generated here but read from the container, and the same value
    // goes into both the server's and the client's document. It is needed whatever the security;
    // the three Reality files below are read only for "reality".
    ErrorCode error = readContainerKeyFile(container, credentials, kUuidKeyPath, clientId);
    if (error != ErrorCode::NoError)
        return error;
    RealityServerKeys keys;
    if (effectiveSecurity(server) == QLatin1String("reality")) {
        // Each pair holds a pointer to a field of keys, so writing through target fills keys
        // itself although the pair is const.
        for (const auto &[path, target] : {std::pair{kPrivateKeyPath, &keys.privateKey},
                                           std::pair{kPublicKeyPath, &keys.publicKey},
                                           std::pair{kShortIdPath, &keys.shortId}}) {
            error = readContainerKeyFile(container, credentials, path, *target);
            if (error != ErrorCode::NoError)
                return error;
        }
    }

    const QString text =
        QString::fromUtf8(QJsonDocument(setupServerDocument(server, clientId, keys)).toJson(QJsonDocument::Indented));
    error = sshSession()->uploadTextFileToContainer(container, credentials, text, kServerConfigPath,
                                                    ScpOverwriteMode::Replace);
    if (error != ErrorCode::NoError) {
        log().error() << "Xray writeServerConfigForSetup: upload failed, error=" << code(error);
        return error;
    }
    const XrayProtocolConfig built = buildClientProtocolConfig(credentials.hostName, container, credentials, server,
                                                               clientId, error, keys.publicKey, keys.shortId);
    if (error != ErrorCode::NoError) {
        log().error() << "Xray writeServerConfigForSetup: buildClientProtocolConfig failed, error=" << code(error);
        return error;
    }
    containerConfig.protocolConfig = built;
    log().info() << "Xray writeServerConfigForSetup: done, clientId=" << clientId;
    return ErrorCode::NoError;
}

// Text that is not a JSON object, or that needs no change, comes back exactly as given. This lets
// the caller compare the texts to see whether anything happened; a changed document is written
// anew in compact form, so its spacing and key order may differ.
QString XrayConfigurator::prepareDocumentForLocalUse(const QString &document)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(document.toUtf8());
    if (!parsed.isObject())
        return document;
    QJsonObject root = parsed.object();
    const bool listenMoved = editEach(root, QStringLiteral("inbounds"), [](QJsonObject &inbound) {
        if (inbound.value(QStringLiteral("listen")).toString() != kLegacyListenAddress)
            return false;
        inbound.insert(QStringLiteral("listen"), QStringLiteral("127.0.0.1"));
        return true;
    });
    // Kept as a separate statement: joined to the first edit with ||, it would be skipped whenever
    // a listen address had changed.
    const bool fingerprintMigrated = editEach(root, QStringLiteral("outbounds"), migrateStreamFingerprints);
    if (!listenMoved && !fingerprintMigrated)
        return document;
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

// Works on its own copy of the configuration. The DNS step comes first, so the document examined
// afterwards is the one that step left behind. With no native document there is nothing to adjust,
// and the text is stored again only when it differs.
ProtocolConfig XrayConfigurator::processConfigWithLocalSettings(const ConnectionSettings &settings,
                                                                ProtocolConfig protocolConfig)
{
    processConfigWithDnsSettings(settings.dns(), protocolConfig);
    const QString document = protocolConfig.nativeConfig();
    if (document.isEmpty())
        return protocolConfig;
    const QString prepared = prepareDocumentForLocalUse(document);
    if (prepared != document)
        protocolConfig.setNativeConfig(prepared);
    return protocolConfig;
}

} // namespace corvel
