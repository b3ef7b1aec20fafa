/*
 * Runs XrayConfigurator through an SshSession against a test server that keeps container files and
 * records docker steps. A client is added by reading the REALITY keys when they are needed, then
 * server.json, uploading the changed file and restarting the container; the tests compare that
 * order of steps, the file left on the server and the client document returned. init() rebuilds
 * the container before every test row, since all tests share one server. Failures are forced at
 * single steps to show that nothing after them runs. Setup, local preparation and v2ray's own
 * check of the documents are covered separately.
 */
#include "client/config/configurators/xrayconfigurator.h"
#include "client/remotehost/ssh/sshsession.h"
#include "support/containerserver.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

const DockerContainer kXray = DockerContainer::Xray;
// Ends in a slash because file names are appended to it directly.
const QString kXrayDir = QStringLiteral("/opt/corvel/xray/");
const QByteArray kPublicKey = "pUbLiCkEy0123456789abcdefghijklmnopqrstuvw";
const QByteArray kShortId = "0123456789abcdef";
// Holds two clients, one with a flow and one without, next to keys, outbounds and routing rules
// that adding a client has to leave alone.
const QString kExistingServerJson = QStringLiteral(R"({
    "inbounds": [{
        "port": 8443, "protocol": "vless",
        "settings": {"clients": [{"id": "11111111-1111-4111-8111-111111111111", "flow": "xtls-rprx-vision"},
                                 {"id": "22222222-2222-4222-8222-222222222222"}],
                     "decryption": "none"},
        "streamSettings": {"network": "tcp", "security": "reality",
                           "realitySettings": {"privateKey": "pRiVaTe", "shortIds": ["0123456789abcdef"]}}
    }],
    "outbounds": [{"protocol": "freedom"}],
    "routing": {"rules": [{"type": "field", "ip": ["geoip:private"], "outboundTag": "block"}]}
})");

// Port 8443 matches kExistingServerJson. The flow is set for each security value, so tests can see
// where the configurator leaves it out. sni and site name the same host, which lets
// setupWritesServerJson clear sni and still expect front.example.
ContainerConfig xrayContainer(const QString &security, const QString &transport = u"raw"_qs)
{
    XrayProtocolConfig xray;
    xray.serverConfig.port = u"8443"_qs;
    xray.serverConfig.security = security;
    xray.serverConfig.flow = u"xtls-rprx-vision"_qs;
    xray.serverConfig.transport = transport;
    xray.serverConfig.sni = u"front.example"_qs;
    xray.serverConfig.site = u"front.example"_qs;
    ContainerConfig container;
    container.container = kXray;
    container.protocolConfig = xray;
    return container;
}

// Text that is not a JSON object gives an empty object, so broken output shows up as a failed
// comparison and not as a parse error.
QJsonObject parsed(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QJsonObject firstOutbound(const QJsonObject &document)
{
    return document.value(u"outbounds"_qs).toArray().at(0).toObject();
}

// Follows outbounds[0], settings, vnext[0], users[0]; a missing link gives an empty object.
QJsonObject firstUser(const QJsonObject &document)
{
    return firstOutbound(document)[u"settings"_qs][u"vnext"_qs][0][u"users"_qs][0].toObject();
}

QJsonArray serverClients(const QJsonObject &serverJson)
{
    return serverJson[u"inbounds"_qs][0][u"settings"_qs][u"clients"_qs].toArray();
}

// Writes the steps as the server logs them. Lists from several calls are joined into the full
// expected sequence, and times stands for repeated attempts at one file.
QStringList reads(const QString &file, int times = 1)
{
    QStringList steps;
    for (int i = 0; i < times; ++i)
        steps << u"read "_qs + kXrayDir + file;
    return steps;
}

const QStringList kUploadServerJson{u"mkdir /opt/corvel/xray"_qs, u"write /opt/corvel/xray/server.json"_qs};

} // namespace

class TestXrayConfigurator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString error = m_server.start();
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
    }

    void init()
    {
        // Takes away what the last row left behind, including the .restarts file whose content or
        // absence some tests check.
        QDir(m_server.containerPath(kXray, QString())).removeRecursively();
        m_server.createContainer(kXray);
        QVERIFY(m_server.writeContainerFile(kXray, kXrayDir + u"server.json"_qs, kExistingServerJson.toUtf8()));
        QVERIFY(m_server.writeContainerFile(kXray, kXrayDir + u"xray_public.key"_qs, kPublicKey + "\n"));
        // The key files end in different line breaks, LF and CR LF; the tests expect the bare
        // values in the client document, so both have to be trimmed.
        QVERIFY(m_server.writeContainerFile(kXray, kXrayDir + u"xray_short_id.key"_qs, kShortId + "\r\n"));
        // Clears the fault set by sshFailureStopsAtItsStep, which would otherwise carry over into
        // the next row.
        m_server.dropConnectionOnCallContaining(QString());
        // Comes last so that the steps seen by a test are its own.
        m_server.clearDockerSteps();
    }

    void realityClientIsAddedBesideTheOthers()
    {
        SshSession session;
        XrayConfigurator configurator(&session);
        // Starts as a failure, so NoError afterwards proves that createConfig wrote it. Tests that
        // expect a failure start from NoError for the same reason.
        ErrorCode error = ErrorCode::UnknownError;
        const ProtocolConfig result =
            configurator.createConfig(m_server.credentials(), kXray, xrayContainer(u"reality"_qs), {}, error);
        QCOMPARE(error, ErrorCode::NoError);

        // The keys are read first, so a missing one stops the run before server.json is touched.
        // They are read once more after the restart, before the result is returned.
        const QStringList expectedSteps = reads(u"xray_public.key"_qs) + reads(u"xray_short_id.key"_qs)
            + reads(u"server.json"_qs) + kUploadServerJson + QStringList{u"restart corvel-xray"_qs}
            + reads(u"xray_public.key"_qs) + reads(u"xray_short_id.key"_qs);
        QCOMPARE(m_server.dockerSteps(), expectedSteps);
        QCOMPARE(m_server.readContainerFile(kXray, u"/.restarts"_qs), QByteArray("restarted\n"));

        const XrayProtocolConfig *xray = result.get<XrayProtocolConfig>();
        QVERIFY(xray && xray->clientConfig);
        const QString clientId = xray->clientConfig->clientId;
        // The id is made anew on each run, so it is checked for being a UUID and then looked for
        // in both the server file and the client document.
        QVERIFY(!QUuid::fromString(clientId).isNull());
        QCOMPARE(xray->clientConfig->localPort, u"10808"_qs);
        const ContainerConfig asked = xrayContainer(u"reality"_qs);
        QCOMPARE(xray->serverConfig, asked.getXrayProtocolConfig()->serverConfig);

        // The server keeps its clients, keys and every other key, in order.
        const QJsonObject serverJson = parsed(QString::fromUtf8(m_server.readContainerFile(kXray, kXrayDir + u"server.json"_qs)));
        QJsonObject expectedServer = parsed(kExistingServerJson);
        QJsonArray clients = serverClients(expectedServer);
        // The new client goes to the end, with the flow of the requested settings; the entry
        // without a flow does not gain one.
        clients.append(QJsonObject{{u"id"_qs, clientId}, {u"flow"_qs, u"xtls-rprx-vision"_qs}});
        QCOMPARE(serverClients(serverJson), clients);
        QCOMPARE(serverJson[u"inbounds"_qs][0][u"streamSettings"_qs], expectedServer[u"inbounds"_qs][0][u"streamSettings"_qs]);
        QCOMPARE(serverJson[u"routing"_qs], expectedServer[u"routing"_qs]);

        const QJsonObject document = parsed(xray->clientConfig->nativeConfig);
        QCOMPARE(firstUser(document),
                 (QJsonObject{{u"id"_qs, clientId}, {u"encryption"_qs, u"none"_qs}, {u"flow"_qs, u"xtls-rprx-vision"_qs}}));
        const QJsonObject vnext = firstOutbound(document)[u"settings"_qs][u"vnext"_qs][0].toObject();
        QCOMPARE(vnext.value(u"address"_qs).toString(), m_server.credentials().hostName);
        QCOMPARE(vnext.value(u"port"_qs).toInt(), 8443);
        QCOMPARE(firstOutbound(document)[u"streamSettings"_qs][u"realitySettings"_qs].toObject(),
                 (QJsonObject{{u"fingerprint"_qs, u"chrome"_qs}, {u"serverName"_qs, u"front.example"_qs},
                              {u"publicKey"_qs, QString::fromLatin1(kPublicKey)}, {u"shortId"_qs, QString::fromLatin1(kShortId)},
                              {u"spiderX"_qs, QString()}}));
        // The local port is a string in this document, while the server port in vnext is a number;
        // QJsonValue keeps the two apart, so the types matter here.
        QCOMPARE(document[u"inbounds"_qs][0].toObject(),
                 (QJsonObject{{u"listen"_qs, u"127.0.0.1"_qs}, {u"port"_qs, u"10808"_qs}, {u"protocol"_qs, u"socks"_qs},
                              {u"settings"_qs, QJsonObject{{u"udp"_qs, true}}}}));
        QCOMPARE(document[u"log"_qs][u"loglevel"_qs].toString(), u"error"_qs);
    }

    void tlsClientNeedsNoKeys()
    {
        SshSession session;
        XrayConfigurator configurator(&session);
        ErrorCode error = ErrorCode::UnknownError;
        const ProtocolConfig result =
            configurator.createConfig(m_server.credentials(), kXray, xrayContainer(u"tls"_qs), {}, error);
        QCOMPARE(error, ErrorCode::NoError);
        // With tls security the key files are not read, so the steps begin with server.json.
        QCOMPARE(m_server.dockerSteps(), reads(u"server.json"_qs) + kUploadServerJson + QStringList{u"restart corvel-xray"_qs});
        QVERIFY(result.hasClientConfig());
    }

    void clientsArrayIsCreatedWhenMissing()
    {
        // settings is there but holds no clients array, which is a state to repair and not an
        // error. The unrelated x has to survive the rewrite.
        QVERIFY(m_server.writeContainerFile(kXray, kXrayDir + u"server.json"_qs,
                                            R"({"inbounds":[{"port":1,"settings":{"decryption":"none"}}],"x":1})"));
        SshSession session;
        XrayConfigurator configurator(&session);
        ErrorCode error = ErrorCode::UnknownError;
        const ProtocolConfig result =
            configurator.createConfig(m_server.credentials(), kXray, xrayContainer(u"none"_qs), {}, error);
        QCOMPARE(error, ErrorCode::NoError);
        const QJsonObject serverJson = parsed(QString::fromUtf8(m_server.readContainerFile(kXray, kXrayDir + u"server.json"_qs)));
        // The entry has an id alone: with security none the requested flow is left out.
        QCOMPARE(serverClients(serverJson), (QJsonArray{QJsonObject{{u"id"_qs, result.clientId()}}}));
        QCOMPARE(serverJson.value(u"x"_qs).toInt(), 1);
    }

    void invalidServerJsonUploadsNothing_data()
    {
        QTest::addColumn<QByteArray>("serverJson");
        // The first three rows are not a JSON object at all; the other three lack the first
        // inbound or its settings. A settings object without clients is not among them, since
        // clientsArrayIsCreatedWhenMissing shows it is filled in.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("inbounds: none");
        QTest::newRow("an array") << QByteArray("[{}]");
        QTest::newRow("no inbounds") << QByteArray(R"({"outbounds":[]})");
        QTest::newRow("empty inbounds") << QByteArray(R"({"inbounds":[]})");
        QTest::newRow("inbound without settings") << QByteArray(R"({"inbounds":[{"port":1}]})");
    }

    void invalidServerJsonUploadsNothing()
    {
        QFETCH(QByteArray, serverJson);
        QVERIFY(m_server.writeContainerFile(kXray, kXrayDir + u"server.json"_qs, serverJson));
        m_server.clearDockerSteps();
        SshSession session;
        XrayConfigurator configurator(&session);
        ErrorCode error = ErrorCode::NoError;
        // tls keeps the key files out of the way, so the read of server.json is the only step
        // before the failure.
        const ProtocolConfig result =
            configurator.createConfig(m_server.credentials(), kXray, xrayContainer(u"tls"_qs), {}, error);
        QCOMPARE(error, ErrorCode::XrayServerConfigInvalid);
        QVERIFY(!result.hasClientConfig());
        QCOMPARE(m_server.dockerSteps(), reads(u"server.json"_qs));
        QCOMPARE(m_server.readContainerFile(kXray, kXrayDir + u"server.json"_qs), serverJson);
    }

    void keyFileThatStaysEmptyFailsAfterThreeAttempts()
    {
        // A lone line break counts as empty, because the text is trimmed before it is judged.
        QVERIFY(m_server.writeContainerFile(kXray, kXrayDir + u"xray_short_id.key"_qs, "\n"));
        SshSession session;
        XrayConfigurator configurator(&session);
        ErrorCode error = ErrorCode::NoError;
        QElapsedTimer timer;
        timer.start();
        const ProtocolConfig result =
            configurator.createConfig(m_server.credentials(), kXray, xrayContainer(u"reality"_qs), {}, error);
        QCOMPARE(error, ErrorCode::XrayRealityKeysReadFailed);
        // There is no upper bound, so a slow machine does not fail the test.
        QVERIFY(timer.elapsed() >= 1000); // two pauses of 500 ms
        QVERIFY(!result.hasClientConfig());
        // The public key is fine and read once; the short id is tried three times, and server.json
        // is not read at all.
        QCOMPARE(m_server.dockerSteps(), reads(u"xray_public.key"_qs) + reads(u"xray_short_id.key"_qs, 3));
    }

    void keyFileWrittenLateIsReadOnRetry()
    {
        QVERIFY(m_server.writeContainerFile(kXray, kXrayDir + u"xray_public.key"_qs, {}));
        // The key appears as the second read arrives, as a server still
        // writing it would show it.
        QVERIFY(m_server.writeContainerFileOnCall(kXray, kXrayDir + u"xray_public.key"_qs, kPublicKey,
                                                  u"xray_public.key'"_qs, 2));
        SshSession session;
        XrayConfigurator configurator(&session);
        ErrorCode error = ErrorCode::UnknownError;
        const ProtocolConfig result =
            configurator.createConfig(m_server.credentials(), kXray, xrayContainer(u"reality"_qs), {}, error);
        QCOMPARE(error, ErrorCode::NoError);
        const QStringList steps = m_server.dockerSteps();
        // Only the opening steps are compared: two reads of the late key, then one of the short
        // id. The rest is covered by realityClientIsAddedBesideTheOthers.
        QVERIFY2(steps.mid(0, 3) == reads(u"xray_public.key"_qs, 2) + reads(u"xray_short_id.key"_qs),
                 qPrintable(steps.join(u'\n')));
        QCOMPARE(firstOutbound(parsed(result.nativeConfig()))[u"streamSettings"_qs][u"realitySettings"_qs][u"publicKey"_qs].toString(),
                 QString::fromLatin1(kPublicKey));
    }

    void sshFailureStopsAtItsStep_data()
    {
        QTest::addColumn<QString>("failingCall");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("uploaded");
        // failingCall is a piece of the command text at which the connection drops; uploaded tells
        // whether server.json differs afterwards.
        QTest::newRow("reading server.json") << u"server.json' 2>"_qs << reads(u"server.json"_qs) << false;
        // The write step is logged although the connection drops in it, and the file stays as it
        // was.
        QTest::newRow("uploading server.json") << u"cp "_qs << reads(u"server.json"_qs) + kUploadServerJson << false;
        // The upload is done by the time the restart fails, so server.json has changed although no
        // client part is returned.
        QTest::newRow("restarting") << u"restart"_qs
                                    << reads(u"server.json"_qs) + kUploadServerJson + QStringList{u"restart corvel-xray"_qs}
                                    << true;
    }

    void sshFailureStopsAtItsStep()
    {
        QFETCH(QString, failingCall);
        QFETCH(QStringList, steps);
        QFETCH(bool, uploaded);
        m_server.dropConnectionOnCallContaining(failingCall);
        SshSession session;
        XrayConfigurator configurator(&session);
        ErrorCode error = ErrorCode::NoError;
        const ProtocolConfig result =
            configurator.createConfig(m_server.credentials(), kXray, xrayContainer(u"tls"_qs), {}, error);
        // The exact SSH error is left open, but an unreachable file must not be reported as an
        // invalid one.
        QVERIFY2(error != ErrorCode::NoError && error != ErrorCode::XrayServerConfigInvalid, qPrintable(errorString(error)));
        QVERIFY(!result.hasClientConfig());
        QCOMPARE(m_server.dockerSteps(), steps);
        QCOMPARE(m_server.readContainerFile(kXray, kXrayDir + u"server.json"_qs) != kExistingServerJson.toUtf8(), uploaded);
    }

    void thirdPartyConfigNeedsNoServer()
    {
        ContainerConfig container = xrayContainer(u"reality"_qs);
        // Points into container, so the changes made through it below reach each later call.
        XrayProtocolConfig *xray = container.getXrayProtocolConfig();
        xray->serverConfig.isThirdPartyConfig = true;
        SshSession session;
        XrayConfigurator configurator(&session);
        ErrorCode error = ErrorCode::NoError;
        configurator.createConfig(m_server.credentials(), kXray, container, {}, error);
        QCOMPARE(error, ErrorCode::InternalError); // nothing to return without a client part

        xray->setClientConfig(XrayClientConfig{u"{\"outbounds\":[]}"_qs, u"10808"_qs, u"id"_qs});
        error = ErrorCode::UnknownError;
        const ProtocolConfig result = configurator.createConfig(m_server.credentials(), kXray, container, {}, error);
        QCOMPARE(error, ErrorCode::NoError);
        // The stored configuration comes back as it is, with no new client id.
        QCOMPARE(result, container.protocolConfig);
        QCOMPARE(configurator.writeServerConfigForSetup(m_server.credentials(), kXray, container), ErrorCode::NoError);
        // Covers all three calls above: a third-party configuration leaves the server alone.
        QVERIFY(m_server.dockerSteps().isEmpty());
    }

    void notAnXrayContainer()
    {
        ContainerConfig container;
        // The kXray argument is not enough: the configuration inside has to be an Xray one too,
        // and both entry points refuse before any docker step.
        container.container = DockerContainer::OpenVpn;
        container.protocolConfig = OpenVpnProtocolConfig();
        SshSession session;
        XrayConfigurator configurator(&session);
        ErrorCode error = ErrorCode::NoError;
        QVERIFY(!configurator.createConfig(m_server.credentials(), kXray, container, {}, error).hasClientConfig());
        QCOMPARE(error, ErrorCode::InternalError);
        QCOMPARE(configurator.writeServerConfigForSetup(m_server.credentials(), kXray, container), ErrorCode::InternalError);
        QVERIFY(m_server.dockerSteps().isEmpty());
    }

    void setupWritesServerJson()
    {
        QVERIFY(m_server.writeContainerFile(kXray, kXrayDir + u"xray_uuid.key"_qs, "33333333-3333-4333-8333-333333333333\n"));
        QVERIFY(m_server.writeContainerFile(kXray, kXrayDir + u"xray_private.key"_qs, "pRiVaTe\n"));
        // Emptied to show that setup builds the file from nothing, where createConfig would refuse
        // it as invalid.
        QVERIFY(m_server.writeContainerFile(kXray, kXrayDir + u"server.json"_qs, {}));
        m_server.clearDockerSteps();
        ContainerConfig container = xrayContainer(u"reality"_qs);
        // Without a port the result has 443, and without sni the name comes from site.
        container.getXrayProtocolConfig()->serverConfig.port.clear();
        container.getXrayProtocolConfig()->serverConfig.sni.clear();

        SshSession session;
        XrayConfigurator configurator(&session);
        QCOMPARE(configurator.writeServerConfigForSetup(m_server.credentials(), kXray, container), ErrorCode::NoError);
        // Setup reads four key files and uploads, but neither reads the old server.json nor
        // restarts the container.
        QCOMPARE(m_server.dockerSteps(), reads(u"xray_uuid.key"_qs) + reads(u"xray_private.key"_qs)
                                             + reads(u"xray_public.key"_qs) + reads(u"xray_short_id.key"_qs)
                                             + kUploadServerJson);
        QVERIFY(!QFile::exists(m_server.containerPath(kXray, u"/.restarts"_qs)));

        const QJsonObject serverJson = parsed(QString::fromUtf8(m_server.readContainerFile(kXray, kXrayDir + u"server.json"_qs)));
        const QJsonObject inbound = serverJson[u"inbounds"_qs][0].toObject();
        QCOMPARE(inbound.value(u"port"_qs).toInt(), 443);
        QCOMPARE(inbound.value(u"protocol"_qs).toString(), u"vless"_qs);
        // The first client takes its id from xray_uuid.key and is not given a generated one.
        QCOMPARE(inbound[u"settings"_qs].toObject(),
                 (QJsonObject{{u"clients"_qs, QJsonArray{QJsonObject{{u"id"_qs, u"33333333-3333-4333-8333-333333333333"_qs},
                                                                     {u"flow"_qs, u"xtls-rprx-vision"_qs}}}},
                              {u"decryption"_qs, u"none"_qs}}));
        QCOMPARE(inbound[u"streamSettings"_qs][u"realitySettings"_qs].toObject(),
                 (QJsonObject{{u"dest"_qs, u"front.example:443"_qs}, {u"fingerprint"_qs, u"chrome"_qs},
                              {u"privateKey"_qs, u"pRiVaTe"_qs}, {u"serverNames"_qs, QJsonArray{u"front.example"_qs}},
                              {u"shortIds"_qs, QJsonArray{QString::fromLatin1(kShortId)}}}));
        QCOMPARE(serverJson[u"outbounds"_qs].toArray(), (QJsonArray{QJsonObject{{u"protocol"_qs, u"freedom"_qs}}}));

        // Setup hands the first client's document back by filling the container it was given.
        const ProtocolConfig &client = container.protocolConfig;
        QCOMPARE(client.clientId(), u"33333333-3333-4333-8333-333333333333"_qs);
        const QJsonObject vnext = firstOutbound(parsed(client.nativeConfig()))[u"settings"_qs][u"vnext"_qs][0].toObject();
        QCOMPARE(vnext.value(u"port"_qs).toInt(), 443);
    }

    // What Debian's v2ray understands (no REALITY, no XHTTP, no Vision flow)
    // must pass its own configuration test.
    void clientDocumentsPassV2rayTest_data()
    {
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("transport");
        QTest::newRow("tls over raw") << u"tls"_qs << u"raw"_qs;
        QTest::newRow("none over raw") << u"none"_qs << u"raw"_qs;
        QTest::newRow("none over mkcp") << u"none"_qs << u"mkcp"_qs;
        QTest::newRow("reality over mkcp falls back to none") << u"reality"_qs << u"mkcp"_qs;
    }

    void clientDocumentsPassV2rayTest()
    {
        if (QStandardPaths::findExecutable(u"v2ray"_qs).isEmpty())
            KY_FIXTURE_UNAVAILABLE("v2ray is not installed");
        QFETCH(QString, security);
        QFETCH(QString, transport);
        ContainerConfig container = xrayContainer(security, transport);
        container.getXrayProtocolConfig()->serverConfig.flow.clear();
        SshSession session;
        XrayConfigurator configurator(&session);
        ErrorCode error = ErrorCode::UnknownError;
        const ProtocolConfig result = configurator.createConfig(m_server.credentials(), kXray, container, {}, error);
        QCOMPARE(error, ErrorCode::NoError);

        QTemporaryDir dir;
        QFile file(dir.filePath(u"client.json"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(result.nativeConfig().toUtf8());
        // Closing writes out the buffered text before v2ray opens the file.
        file.close();
        ky::test::TestProcess v2ray;
        // Puts both output streams into one text, since the message may come on either and is also
        // the failure report.
        v2ray.setProcessChannelMode(QProcess::MergedChannels);
        v2ray.start(u"v2ray"_qs, {u"-test"_qs, u"-config"_qs, file.fileName()});
        QVERIFY(v2ray.waitForFinished(30000));
        const QString output = QString::fromUtf8(v2ray.readAll());
        QVERIFY2(v2ray.exitCode() == 0 && output.contains(u"Configuration OK"_qs), qPrintable(output));
    }

    void localPreparation_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("expected");
        const QString legacy = QStringLiteral(
            R"json({"inbounds":[{"listen":"10.33.0.2","port":10808,"protocol":"socks"}],)json"
            R"json("outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"110.33.0.2","port":443}]},)json"
            R"json("streamSettings":{"security":"tls","tlsSettings":{"fingerprint":"MOZILLA/5.0 (Windows NT 10.0)",)json"
            R"json("serverName":"a.example"},"xhttpSettings":{"headers":{"User-Agent":"Mozilla/5.0"}}}}]})json");
        const QString prepared = QStringLiteral(
            R"json({"inbounds":[{"listen":"127.0.0.1","port":10808,"protocol":"socks"}],)json"
            R"json("outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"110.33.0.2","port":443}]},)json"
            R"json("streamSettings":{"security":"tls","tlsSettings":{"fingerprint":"chrome",)json"
            R"json("serverName":"a.example"},"xhttpSettings":{"headers":{"User-Agent":"Mozilla/5.0"}}}}]})json");
        // A changed document is written out again in compact form with Qt's key order, so the
        // expected text takes the same way through QJsonDocument.
        QTest::newRow("only the listen address and the fingerprint change")
            << legacy << QString::fromUtf8(QJsonDocument::fromJson(prepared.toUtf8()).toJson(QJsonDocument::Compact));
        // The blanks matter: rewriting this text would drop them, so an unchanged document must be
        // returned as the original string.
        const QString current = QStringLiteral(R"({ "inbounds": [ {"listen": "127.0.0.1"} ], "outbounds": [] })");
        QTest::newRow("nothing to change keeps the text as it is") << current << current;
        QTest::newRow("not JSON") << u"10.33.0.2 Mozilla/5.0"_qs << u"10.33.0.2 Mozilla/5.0"_qs;
    }

    void localPreparation()
    {
        QFETCH(QString, document);
        QFETCH(QString, expected);
        ProtocolConfig config = xrayContainer(u"tls"_qs).protocolConfig;
        config.get<XrayProtocolConfig>()->setClientConfig(XrayClientConfig{document, u"10808"_qs, u"id"_qs});
        // No session is needed, since this preparation works on the stored document alone.
        XrayConfigurator configurator(nullptr);
        ConnectionSettings settings;
        settings.primaryDns = u"1.1.1.1"_qs;
        QCOMPARE(configurator.processConfigWithLocalSettings(settings, config).nativeConfig(), expected);
    }

private:
    ContainerServer m_server;
};

QTEST_GUILESS_MAIN(TestXrayConfigurator)
#include "tst_xrayconfigurator.moc"
