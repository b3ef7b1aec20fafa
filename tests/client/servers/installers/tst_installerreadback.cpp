/*
 * Installs containers in a local server lab with the project's own scripts, reads their settings
 * back through the installers and compares them with what was put in. A typical test builds a
 * record, lets setUp() run the scripts, starts a second record from scanned() as a server scan
 * would, and has readBack() fill it over the lab's SSH session. The lab, the runner, the DH
 * parameters and the set of built images live in the test object and are shared by its tests. If
 * initTestCase() finds that the lab cannot work, it leaves the reason in m_labError, which the
 * tests check first.
 */
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "client/config/configurators/xrayconfigurator.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/servers/installers/installerbase.h"
#include "client/servers/installers/installerfactory.h"
#include "client/servers/installers/mtproxyinstaller.h"
#include "client/servers/installers/telemtinstaller.h"
#include "client/servers/installers/tproxyinstaller.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "labcontainerprograms.h"
#include "labscriptrunner.h"
#include "serverlab.h"
#include "tests/client/remotehost/scripts/support/containerfixtures.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

// The four values differ from each other, so a reader that mixes up secret, tag and extra secrets
// is noticed. kExtraB is in upper case, so a change of letter case on the way shows as well.
const QString kSecret = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kExtraA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kExtraB = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
const QString kTag = QStringLiteral("fedcba9876543210fedcba9876543210");
using labcontainerprograms::kXrayUuid;

QString nameOf(DockerContainer container)
{
    return ContainerProps::containerToString(container);
}

// Returns standard output and error merged, so an empty result means the program printed no
// complaint. A program that does not finish within 60 seconds or crashes gives the exit code -1.
QByteArray runProgram(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    ky::test::TestProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Gives the program an end of file on its input, so one that reads standard input cannot wait
    // there until the timeout.
    process.closeWriteChannel();
    const bool done = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    if (exitCode)
        *exitCode = done ? process.exitCode() : -1;
    return process.readAll();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // Makes the parent folders first, because many target paths inside a container root do not
    // exist yet. An existing file is replaced, and a short write counts as failure.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

ContainerConfig containerOf(DockerContainer container, const ProtocolConfig &protocol)
{
    ContainerConfig config;
    config.container = container;
    config.protocolConfig = protocol;
    return config;
}

// The record a scan starts from: the base defaults with the port found.
ContainerConfig scanned(DockerContainer container, int port)
{
    // Uses the base class and not the kind's installer, which for SFTP and SOCKS5 would add a
    // generated account and hide a reader that found none.
    InstallerBase base;
    return base.createDefaultConfig(container, port, ProtocolProps::defaultTransportProto(ContainerProps::defaultProtocol(container)));
}

// Turns nested objects into paths, so {"a": {"b": 1}} gives the key "a/b". Arrays are kept whole
// as one value, and an empty object leaves no entry.
void flatten(const QJsonObject &object, const QString &prefix, QMap<QString, QJsonValue> &into)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isObject())
            flatten(it.value().toObject(), prefix + it.key() + "/", into);
        else
            into.insert(prefix + it.key(), it.value());
    }
}

// "key: got != expected" for every key the two objects disagree on.
QString differences(const QJsonObject &got, const QJsonObject &expected)
{
    // A key missing on one side is looked up as a null value, so it is reported unless the other
    // side holds null too. An empty result therefore means that the two flattened forms agree.
    QMap<QString, QJsonValue> a;
    QMap<QString, QJsonValue> b;
    flatten(got, {}, a);
    flatten(expected, {}, b);
    QStringList lines;
    QStringList keys = a.keys() + b.keys();
    keys.removeDuplicates();
    for (const QString &key : keys)
        if (a.value(key) != b.value(key))
            lines.append(QString("%1: %2 != %3").arg(key, a.value(key).toVariant().toString(), b.value(key).toVariant().toString()));
    return lines.join("; ");
}

bool isSshError(ErrorCode error)
{
    // Accepts the whole group from 300 to 305 and the one SCP error outside it, since the code
    // returned depends on the point at which the connection breaks.
    return (int(error) >= 300 && int(error) <= 305) || error == ErrorCode::SshScpFailureError;
}

} // namespace

// Every container kind with a reader, set up by this project's own scripts
// in the server lab (containers that run, over the test sshd), then read
// back as a scan of the server reads it.
class TestInstallerReadback : public QObject
{
    Q_OBJECT

    ServerLab m_lab;
    // Empty while the lab is usable. Otherwise it holds the reason, which initTestCase() sets and
    // KY_REQUIRE_SERVER_LAB examines at the start of each test.
    QString m_labError;
    // Built from m_lab, so it has to stay declared after it: members are initialised in the order
    // of their declaration.
    LabScriptRunner m_runner{m_lab};
    // Made once in initTestCase() and handed to each OpenVPN container, because generating DH
    // parameters is slow.
    QByteArray m_dhParams;
    // Outlives the single test: a container is replaced on each bring-up, while its image is built
    // once per run.
    QSet<DockerContainer> m_imagesBuilt;

    // The install flow's steps up to a running container: host preparation,
    // the image from the Dockerfile, the run script. A container of the same
    // name goes first.
    LabScriptRun bringUp(DockerContainer container, const ScriptVariables &vars)
    {
        const QString name = nameOf(container);
        // Removal runs only if the lab lists the name, so the first bring-up of a kind skips it.
        if (m_lab.containers().contains(name))
            m_runner.runOnHost(sharedScriptData(SharedScriptKind::RemoveContainer), vars);
        // The programs are registered before the image is built and the container runs, so they
        // are in place when the scripts call them. `curl` and `hostname` answer from the fixture
        // files written at the end of this method.
        m_lab.setInstalled("docker", true);
        labcontainerprograms::addIdleTail(m_lab, name);
        m_lab.addContainerProgram(name, "curl", containerfixtures::curl().toUtf8());
        m_lab.addContainerProgram(name, "hostname", containerfixtures::hostname().toUtf8());
        m_lab.addContainerProgram(name, "sleep", containerfixtures::sleep().toUtf8());
        if (container == DockerContainer::OpenVpn)
            labcontainerprograms::addQuickEasyRsa(m_lab, name, m_dhParams);
        // The host's folder and the image of each kind are made once per
        // program.
        LabScriptRun run;
        if (!m_imagesBuilt.contains(container)) {
            run = m_runner.buildImage(container, vars);
            if (run.error != ErrorCode::NoError)
                return run;
            // Recorded only after a successful build, so a failed one is tried again by the next
            // test that needs this kind.
            m_imagesBuilt.insert(container);
        }
        run = m_runner.runOnHost(scriptData(ContainerScriptKind::RunContainer, container), vars);
        if (run.error != ErrorCode::NoError)
            return run;
        // What the messenger proxies' downloads and address look-ups get.
        const QString root = m_lab.containerRoot(name);
        writeFile(root + "/fixtures/proxy-secret", "proxy secret bytes");
        writeFile(root + "/fixtures/proxy-multi.conf", "proxy_for 1 192.0.2.1:8888;\n");
        writeFile(root + "/fixtures/echo", "198.51.100.7\n");
        writeFile(root + "/fixtures/hostname-i", "172.17.0.2\n");
        return run;
    }

    // Up and configured by the project's scripts from `config`.
    bool setUp(const ContainerConfig &config)
    {
        // One set of variables serves both the bring-up and the configure script, so the two
        // cannot disagree about ports, names or secrets.
        const ScriptVariables vars = m_runner.variables(config.container, config);
        const LabScriptRun up = bringUp(config.container, vars);
        if (up.error != ErrorCode::NoError) {
            qWarning() << "bring-up failed" << up.output;
            return false;
        }
        // A kind whose configure script is empty is ready after the bring-up. Tor is left out by
        // name: torRoundTrip() supplies the host name file itself and needs a moment when it is
        // still missing.
        if (!scriptData(ContainerScriptKind::ConfigureContainer, config.container).isEmpty()
            && config.container != DockerContainer::TorWebSite) {
            const LabScriptRun configured = m_runner.configure(config.container, vars);
            if (configured.error != ErrorCode::NoError) {
                qWarning() << "configure failed" << configured.output;
                return false;
            }
        }
        return true;
    }

    QString containerFile(DockerContainer container, const QString &path) const
    {
        // The path is appended as it is, so it must begin with a slash. The result is a path on
        // the test machine, which lets tests read and write container files without SSH.
        return m_lab.containerRoot(nameOf(container)) + path;
    }

    ErrorCode readBack(DockerContainer container, ContainerConfig &config)
    {
        // A fresh installer for each read, so nothing kept in an installer can carry over from one
        // read to the next. The caller's record is both the starting point and the result.
        std::unique_ptr<InstallerBase> installer(createInstaller(container, nullptr));
        const ErrorCode error = installer->extractConfigFromContainer(container, m_lab.credentials(), &m_runner.session(), config);
        // A test may read again after an expected failure, as torRoundTrip() does, so the runner
        // is reset here and not just in init().
        if (error != ErrorCode::NoError)
            m_runner.reset();
        return error;
    }

    bool writeXrayKeys()
    {
        // Has to run after setUp(), since a new bring-up replaces the container, and before the
        // configurator writes the server file. Each value ends in a newline, as a shell command
        // would leave it. The chain stops at the first file that fails.
        const QString folder = containerFile(DockerContainer::Xray, "/opt/corvel/xray/");
        return writeFile(folder + "xray_uuid.key", kXrayUuid.toUtf8() + "\n")
            && writeFile(folder + "xray_private.key", "cGnnFKQqLU0hKSPrHJ2pjnp0NGFtLVwhlJ3kxf6kYuD\n")
            && writeFile(folder + "xray_public.key", "cHVibGljLWtleS1vZi10aGUtc2VydmVyLWluLWI2NA\n")
            && writeFile(folder + "xray_short_id.key", "0123abcd\n");
    }

    // The onion name Debian's tor writes for a new site.
    QString torOnionName()
    {
        // Lets a real tor create the name, so the test reads the exact form of the file, line end
        // included. The folder with the service's keys is removed when the method returns.
        QTemporaryDir work(QDir::tempPath() + "/ky-tor-XXXXXX");
        QFile::setPermissions(work.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // An empty file serves as both the main and the defaults configuration, so settings
        // installed on the test machine have no influence.
        writeFile(work.filePath("torrc"), {});
        ky::test::TestProcess tor;
        tor.setProcessChannelMode(QProcess::MergedChannels);
        // With the network disabled and no SOCKS port, tor still creates the key and host name of
        // the service locally, which is all this method wants.
        tor.start(QStandardPaths::findExecutable("tor", {"/usr/sbin", "/usr/bin"}),
                  {"-f", work.filePath("torrc"), "--defaults-torrc", work.filePath("torrc"), "--DataDirectory",
                   work.filePath("data"), "--DisableNetwork", "1", "--SocksPort", "0", "--HiddenServiceDir",
                   work.filePath("site"), "--HiddenServicePort", "80 127.0.0.1:8080", "--RunAsDaemon", "0"});
        if (!tor.waitForStarted(10000))
            return {};
        const QString hostnameFile = work.filePath("site/hostname");
        // A missing file has size 0, so this one condition covers both "not created" and "created
        // but still empty". A new QFileInfo per poll avoids a cached size.
        if (!QTest::qWaitFor([&] { return QFileInfo(hostnameFile).size() > 0; }, 60000))
            qWarning("tor wrote no host name");
        tor.terminate(); // by its own pid
        tor.waitForFinished(30000);
        QFile written(hostnameFile);
        // Returned untrimmed; torRoundTrip() trims it for the comparison and writes it to the
        // container as it is. If the file cannot be opened the result is empty, and the caller's
        // ".onion" check fails.
        return written.open(QIODevice::ReadOnly) ? QString::fromLatin1(written.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        // A failure is stored, not asserted, so that each test can report the reason by itself.
        // The tool and DH steps are pointless without a lab and are skipped.
        m_labError = m_lab.start();
        if (!m_labError.isEmpty())
            return;
        // The system folders are searched explicitly because the sbin ones are often not in a
        // normal user's PATH. If several tools are missing, the last one is named.
        for (const char *tool : {"openvpn", "tor", "openssl", "ss"})
            if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}).isEmpty())
                m_labError = QString("%1 is not installed").arg(tool);
        m_dhParams = labcontainerprograms::makeDhParameters();
        if (m_dhParams.isEmpty())
            m_labError = QStringLiteral("openssl made no DH parameters");
    }

    void init()
    {
        // Qt Test calls this before each data row, so a row starts with a reset runner and without
        // a cut left behind by droppedConnection().
        m_runner.reset();
        m_lab.clearConnectionCut();
    }

    void openVpnRoundTrip_data()
    {
        QTest::addColumn<bool>("everyOption");
        // One flag drives both options. The "neither" row matters because the scan's default
        // record has tls-auth switched on, so the reader has to turn it off, not merely leave it
        // alone.
        QTest::newRow("ncp-disable and tls-auth") << true;
        QTest::newRow("neither") << false;
    }

    void openVpnRoundTrip()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(bool, everyOption);
        OpenVpnProtocolConfig openVpn;
        OpenVpnServerConfig &server = openVpn.serverConfig;
        server.port = "1194";
        server.transportProto = "udp";
        server.subnetAddress = "10.214.0.0";
        server.cipher = "AES-128-GCM";
        server.hash = "SHA384";
        server.ncpDisable = everyOption;
        server.tlsAuth = everyOption;
        QVERIFY(setUp(containerOf(DockerContainer::OpenVpn, openVpn)));

        // Begins with the defaults and the port, not with the record that was installed, so the
        // values compared below have to be found on the server.
        ContainerConfig read = scanned(DockerContainer::OpenVpn, 1194);
        QCOMPARE(readBack(DockerContainer::OpenVpn, read), ErrorCode::NoError);
        const OpenVpnServerConfig &got = read.getOpenVpnProtocolConfig()->serverConfig;
        QCOMPARE(got.subnetAddress, server.subnetAddress);
        QCOMPARE(got.cipher, server.cipher);
        QCOMPARE(got.hash, server.hash);
        QCOMPARE(got.ncpDisable, server.ncpDisable);
        QCOMPARE(got.tlsAuth, server.tlsAuth);
        // The scan supplied this port, and reading the server's configuration must not lose it.
        QCOMPARE(got.port, "1194");
    }

    void xrayRoundTrip_data()
    {
        QTest::addColumn<XrayServerConfig>("server");
        InstallerBase base;
        const ContainerConfig scan = base.createDefaultConfig(DockerContainer::Xray, 443, TransportProto::Tcp);
        // Each row copies these scan defaults and changes what it is about, so the untouched
        // fields are compared as well.
        const XrayServerConfig defaults = scan.getXrayProtocolConfig()->serverConfig;

        XrayServerConfig reality = defaults;
        reality.port = "8443";
        reality.site = "www.example.org";
        reality.sni = "www.example.org";
        reality.fingerprint = "firefox";
        QTest::newRow("REALITY over raw") << reality;

        // The site is left at its default on purpose: under TLS the server file does not hold it,
        // and xrayRoundTrip() expects the scan's value for it.
        XrayServerConfig tls = defaults;
        tls.port = "9443";
        tls.security = "tls";
        tls.sni = "tls.example.org";
        tls.fingerprint = "safari";
        tls.alpn = "h2,http/1.1";
        tls.flow = "";
        QTest::newRow("TLS over raw") << tls;

        XrayServerConfig xhttp = defaults;
        xhttp.transport = "xhttp";
        xhttp.flow = "";
        // A reference into the row's record; the assignments through `x` change `xhttp` itself,
        // which is streamed below.
        XrayXhttpSettings &x = xhttp.xhttp;
        // What the configurator writes: it serves packet-up as stream-one,
        // and header or cookie data placements only with packet-up.
        x.mode = "Stream-up";
        x.host = "cdn.example.org";
        x.path = "/up";
        x.uplinkMethod = "PUT";
        x.disableGrpc = false;
        x.disableSse = false;
        x.sessionPlacement = "Header";
        x.sessionKey = "X-Session";
        x.seqPlacement = "Query";
        x.seqKey = "seq";
        x.uplinkDataPlacement = "Auto";
        x.uplinkDataKey = "X-Data";
        x.uplinkChunkSize = "4096";
        x.scMaxBufferedPosts = "40";
        // In these ranges the minimum differs from the maximum, here 1000 and 2000, so a reader
        // that swaps the two ends or uses one for both fails.
        x.scMaxEachPostBytesMin = "1000";
        x.scMaxEachPostBytesMax = "2000";
        x.scMinPostsIntervalMsMin = "20";
        x.scMinPostsIntervalMsMax = "60";
        x.scStreamUpServerSecsMin = "5";
        x.scStreamUpServerSecsMax = "50";
        x.xPadding.bytesMin = "100";
        x.xPadding.bytesMax = "900";
        x.xPadding.obfsMode = true;
        x.xPadding.key = "x_padding";
        x.xPadding.header = "X-Pad";
        x.xPadding.placement = "Query in header";
        x.xPadding.method = "Tokenish";
        x.xmux.enabled = true;
        x.xmux.maxConcurrencyMin = "8";
        x.xmux.maxConcurrencyMax = "16";
        x.xmux.maxConnectionsMin = "2";
        x.xmux.maxConnectionsMax = "4";
        x.xmux.cMaxReuseTimesMin = "10";
        x.xmux.cMaxReuseTimesMax = "20";
        x.xmux.hMaxRequestTimesMin = "100";
        x.xmux.hMaxRequestTimesMax = "200";
        x.xmux.hMaxReusableSecsMin = "600";
        x.xmux.hMaxReusableSecsMax = "1200";
        x.xmux.hKeepAlivePeriod = "45";
        QTest::newRow("REALITY over xhttp with xPadding and xmux") << xhttp;

        XrayServerConfig mkcp = defaults;
        mkcp.transport = "mkcp";
        mkcp.security = "none";
        mkcp.flow = "";
        mkcp.mkcp.tti = "20";
        mkcp.mkcp.uplinkCapacity = "12";
        mkcp.mkcp.downlinkCapacity = "100";
        mkcp.mkcp.readBufferSize = "4";
        mkcp.mkcp.writeBufferSize = "4";
        // The default is true, so false has to survive the trip; a reader that ignored the setting
        // would bring back true.
        mkcp.mkcp.congestion = false;
        QTest::newRow("mKCP") << mkcp;
    }

    void xrayRoundTrip()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(XrayServerConfig, server);
        const DockerContainer xray = DockerContainer::Xray;
        XrayProtocolConfig protocol;
        protocol.serverConfig = server;
        ContainerConfig config = containerOf(xray, protocol);
        // The order counts: the container must exist before the key files are put into it, and the
        // keys are in place before the configurator writes the server configuration that is read
        // back.
        QVERIFY(setUp(config));
        QVERIFY(writeXrayKeys());
        XrayConfigurator configurator(&m_runner.session());
        QCOMPARE(configurator.writeServerConfigForSetup(m_lab.credentials(), xray, config), ErrorCode::NoError);

        // The scan says 443 while the REALITY row serves 8443, so the port in the result has to
        // come from the server's file.
        ContainerConfig read = scanned(xray, 443);
        QCOMPARE(readBack(xray, read), ErrorCode::NoError);
        // Starts from what was installed, then goes back to the scan's values for parts the server
        // file lacks. For a raw transport both the xhttp and the mKCP group are replaced; for
        // xhttp just the mKCP group is.
        XrayServerConfig expected = server;
        // What the server file does not hold keeps the scan's value.
        const ContainerConfig scan = scanned(xray, 443);
        const XrayServerConfig &before = scan.getXrayProtocolConfig()->serverConfig;
        expected.transportProto = before.transportProto;
        expected.subnetAddress = before.subnetAddress;
        if (server.security == "tls")
            expected.site = before.site;
        if (server.transport != "xhttp")
            expected.xhttp = before.xhttp;
        if (server.transport != "mkcp")
            expected.mkcp = before.mkcp;
        const XrayServerConfig &got = read.getXrayProtocolConfig()->serverConfig;
        // Compared by key first, so a failure names the fields that differ; the comparison of
        // whole records after it covers what the JSON may not show.
        const QString differing = differences(got.toJson(), expected.toJson());
        QVERIFY2(differing.isEmpty(), qPrintable(differing));
        QCOMPARE(got, expected);
    }

    void torRoundTrip()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const DockerContainer tor = DockerContainer::TorWebSite;
        QVERIFY(setUp(containerOf(tor, TorProtocolConfig())));
        const QString onion = torOnionName();
        QVERIFY2(onion.trimmed().endsWith(".onion"), qPrintable(onion));

        // Not written yet: cat complains on standard error, which is no site.
        ContainerConfig read = scanned(tor, 80);
        // A recognisable value set beforehand shows whether a failed read overwrites the site that
        // was already known.
        read.getTorProtocolConfig()->site = "kept.onion";
        QCOMPARE(readBack(tor, read), ErrorCode::ServerContainerMissingError);
        QCOMPARE(read.getTorProtocolConfig()->site, "kept.onion");

        // The same record is read again once the file exists, so "kept.onion" must now give way to
        // the real name, without the line end tor writes.
        QVERIFY(writeFile(containerFile(tor, "/var/lib/tor/hidden_service/hostname"), onion.toLatin1()));
        QCOMPARE(readBack(tor, read), ErrorCode::NoError);
        QCOMPARE(read.getTorProtocolConfig()->site, onion.trimmed());
    }

    void accountRoundTrip_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("SFTP") << DockerContainer::Sftp << "sftp_user" << "Ab3dEf6hIj9kLm0p";
        // These characters pass through scripts, command lines and configuration files on the way.
        // Losing or splitting at one of them would change the account read back.
        QTest::newRow("SFTP, grammar characters") << DockerContainer::Sftp << "sftp.user-2" << "p-a.s@s~%+=^";
        QTest::newRow("SOCKS5") << DockerContainer::Socks5Proxy << "proxy_user" << "Ab3dEf6hIj9kLm0p";
        QTest::newRow("SOCKS5, password with - . @") << DockerContainer::Socks5Proxy << "proxy.user" << "p-a.s@s~%+=^";
    }

    void accountRoundTrip()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(QString, user);
        QFETCH(QString, password);
        // The port equals the 2222 given to the scan below. As the whole JSON is compared, a field
        // beyond these three would fail the test too.
        const QJsonObject account{{"port", "2222"}, {"userName", user}, {"password", password}};
        const Proto proto = ContainerProps::defaultProtocol(container);
        QVERIFY(setUp(containerOf(container, ProtocolConfig::fromJson(account, proto))));

        ContainerConfig read = scanned(container, 2222);
        QCOMPARE(readBack(container, read), ErrorCode::NoError);
        QCOMPARE(read.protocolConfig.toJson(), account);
    }

    void socksWithoutUsersKeepsTheAccount()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const DockerContainer socks = DockerContainer::Socks5Proxy;
        // Just a port is configured, so the server has no account to report. That counts as a
        // successful read, not an error.
        QVERIFY(setUp(containerOf(socks, ProtocolConfig::fromJson({{"port", "1080"}}, Proto::Socks5Proxy))));
        ContainerConfig read = scanned(socks, 1080);
        // The name is set without a password, and the full record is compared afterwards, so a
        // reader that clears the account or fills in part of it is caught.
        read.getSocks5ProxyProtocolConfig()->userName = "kept";
        const ContainerConfig before = read;
        QCOMPARE(readBack(socks, read), ErrorCode::NoError);
        QCOMPARE(read, before);
    }

    void messengerRoundTrip_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QJsonObject>("fields");
        // The two extra secrets must come back in this order, since JSON arrays compare element by
        // element.
        QTest::newRow("MTProxy") << DockerContainer::MtProxy
                                 << QJsonObject{{"port", "8443"},
                                                {"mtproxy_secret", kSecret},
                                                {"mtproxy_tag", kTag},
                                                {"mtproxy_public_host", "proxy.example.net"},
                                                {"mtproxy_transport_mode", "faketls"},
                                                {"mtproxy_tls_domain", "cdn.example.org"},
                                                {"mtproxy_additional_secrets", QJsonArray{kExtraA, kExtraB}},
                                                {"mtproxy_workers_mode", "manual"},
                                                {"mtproxy_workers", "6"},
                                                {"mtproxy_nat_enabled", true},
                                                {"mtproxy_nat_internal_ip", "10.0.0.2"},
                                                {"mtproxy_nat_external_ip", "203.0.113.9"}};
        QTest::newRow("Telemt") << DockerContainer::Telemt
                                << QJsonObject{{"port", "8443"},
                                               {"telemt_secret", kSecret},
                                               {"telemt_tag", kTag},
                                               {"telemt_public_host", "proxy.example.net"},
                                               {"telemt_transport_mode", "faketls"},
                                               {"telemt_tls_domain", "cdn.example.org"},
                                               {"telemt_user_name", "alice.b"},
                                               {"telemt_additional_secrets", QJsonArray{kExtraA, kExtraB}},
                                               {"telemt_mask_enabled", false},
                                               {"telemt_tls_emulation", true},
                                               {"telemt_use_middle_proxy", false},
                                               {"telemt_nat_enabled", true},
                                               {"telemt_nat_external_ip", "203.0.113.9"}};
        QTest::newRow("TProxy") << DockerContainer::TProxy
                                << QJsonObject{{"port", "8443"},
                                               {"tproxy_http_port", "8080"},
                                               {"tproxy_secret", kSecret},
                                               {"tproxy_hostname", "proxy.example.net"},
                                               {"tproxy_acme_email", "admin@example.net"},
                                               {"tproxy_carrier_mode", "tls"},
                                               {"tproxy_workers", "3"}};
    }

    void messengerRoundTrip()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(QJsonObject, fields);
        const Proto proto = ContainerProps::defaultProtocol(container);
        // `proto` tells fromJson() which record type to build, as the field names alone are not
        // tied to one here.
        QVERIFY(setUp(containerOf(container, ProtocolConfig::fromJson(fields, proto))));

        // A scan finds the container listed with its port.
        ContainerConfig read = scanned(container, 8443);
        QCOMPARE(readBack(container, read), ErrorCode::NoError);
        // The expectation is the scan's default record overlaid with the row's fields, so a
        // setting the row does not mention must keep its default.
        QJsonObject expected = scanned(container, 8443).protocolConfig.toJson();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            expected.insert(it.key(), it.value());
        // The row does not contain these links, yet the reader fills them in, so they are added to
        // the expectation.
        if (container == DockerContainer::TProxy) {
            // The share links follow from host name and secret.
            expected.insert("tproxy_tg_link", "tg://webproxy?server=proxy.example.net&secret=" + kSecret);
            expected.insert("tproxy_tme_link", "https://t.me/webproxy?server=proxy.example.net&secret=" + kSecret);
        }
        QVERIFY2(differences(read.protocolConfig.toJson(), expected).isEmpty(),
                 qPrintable(differences(read.protocolConfig.toJson(), expected)));

        // Read twice: nothing is added again.
        QCOMPARE(readBack(container, read), ErrorCode::NoError);
        QCOMPARE(read.protocolConfig.toJson(), expected);
    }

    // The rows hold settings such as an enabled flag, ready-made links or a worker count, which
    // are to come back from the snapshot alone.
    void snapshotRestoresTheWholeConfiguration_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QJsonObject>("fields");
        QTest::newRow("MTProxy") << DockerContainer::MtProxy
                                 << QJsonObject{{"port", "9443"}, {"mtproxy_secret", kSecret},
                                                {"mtproxy_is_enabled", false},
                                                {"mtproxy_tg_link", "tg://proxy?server=a&port=9443&secret=dd" + kSecret},
                                                {"mtproxy_public_host", "snapshot.example"}};
        QTest::newRow("Telemt") << DockerContainer::Telemt
                                << QJsonObject{{"port", "9443"}, {"telemt_secret", kSecret},
                                               {"telemt_workers_mode", "manual"}, {"telemt_workers", "3"},
                                               {"telemt_nat_internal_ip", "10.0.0.3"}};
        QTest::newRow("TProxy") << DockerContainer::TProxy
                                << QJsonObject{{"port", "9443"}, {"tproxy_secret", kSecret},
                                               {"tproxy_hostname", "snapshot.example"},
                                               {"tproxy_acme_email", "a@snapshot.example"},
                                               {"tproxy_tg_link", "tg://kept"}, {"tproxy_tme_link", "https://kept"}};
    }

    // The snapshot the client uploads after a change lands at the absolute
    // path and brings back every setting, also those no other file holds.
    void snapshotRestoresTheWholeConfiguration()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(QJsonObject, fields);
        const Proto proto = ContainerProps::defaultProtocol(container);
        ContainerConfig config = scanned(container, 9443);
        // Default record plus the row's fields. This complete object is the yardstick twice: for
        // the uploaded file and for the record read back.
        QJsonObject full = config.protocolConfig.toJson();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            full.insert(it.key(), it.value());
        config.protocolConfig = ProtocolConfig::fromJson(full, proto);
        QVERIFY(setUp(config));
        // The scripts' own files say nothing more.
        for (const char *file : {"/data/mtproxy-meta", "/data/config.toml", "/data/tproxy-meta"})
            QFile::remove(containerFile(container, file));

        // Each installer has its own static upload function. The default branch is TProxy, the one
        // kind left in the table.
        switch (container) {
        case DockerContainer::MtProxy:
            MtProxyInstaller::uploadClientSettingsSnapshot(&m_runner.session(), m_lab.credentials(), container, config);
            break;
        case DockerContainer::Telemt:
            TelemtInstaller::uploadClientSettingsSnapshot(&m_runner.session(), m_lab.credentials(), container, config);
            break;
        default:
            TProxyInstaller::uploadClientSettingsSnapshot(&m_runner.session(), m_lab.credentials(), container, config);
            break;
        }
        // The name is built from the container's own, giving for example
        // "corvel-mtproxy-client.json", the same text that droppedConnection_data() looks for.
        const QString snapshot = containerFile(container, "/data/" + nameOf(container) + "-client.json");
        QFile file(snapshot);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(snapshot));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(), full);

        // The scan starts at 443 although the snapshot says 9443, so the port must also be taken
        // from the snapshot.
        ContainerConfig read = scanned(container, 443);
        QCOMPARE(readBack(container, read), ErrorCode::NoError);
        QCOMPARE(read.protocolConfig.toJson(), full);
    }

    void droppedConnection_data()
    {
        QTest::addColumn<DockerContainer>("container");
        // Text that picks out the command at which the connection is cut. The proxies have several
        // rows because their settings are gathered from several files, and a break at each of them
        // must leave the record alone. The SFTP text is a Docker format field for the container's
        // command, not a file name.
        QTest::addColumn<QString>("readOf");
        QTest::newRow("OpenVPN") << DockerContainer::OpenVpn << "server.conf";
        QTest::newRow("Xray") << DockerContainer::Xray << "server.json";
        QTest::newRow("Tor") << DockerContainer::TorWebSite << "hidden_service/hostname";
        QTest::newRow("SFTP") << DockerContainer::Sftp << "{{.Config.Cmd}}";
        QTest::newRow("SOCKS5") << DockerContainer::Socks5Proxy << "3proxy.cfg";
        for (const char *file : {"corvel-mtproxy-client.json", "/data/secret", "mtproxy-meta", "start.sh"})
            QTest::addRow("MTProxy, %s", file) << DockerContainer::MtProxy << QString(file);
        for (const char *file : {"corvel-telemt-client.json", "/data/secret", "config.toml"})
            QTest::addRow("Telemt, %s", file) << DockerContainer::Telemt << QString(file);
        for (const char *file : {"corvel-tproxy-client.json", "/data/secret", "tproxy-meta"})
            QTest::addRow("TProxy, %s", file) << DockerContainer::TProxy << QString(file);
    }

    // The server goes away during a read: the SSH error comes back and the
    // configuration is as it was; a proxy is never stored half read.
    void droppedConnection()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(QString, readOf);
        // A container left by an earlier test or row is used again, since it is the interrupted
        // read that matters here and not particular settings.
        if (!m_lab.containers().contains(nameOf(container))) {
            const Proto proto = ContainerProps::defaultProtocol(container);
            QJsonObject fields{{"port", "8443"}};
            // The assignment replaces the whole object, so the port is not among the TProxy
            // fields; host name and e-mail take its place.
            if (container == DockerContainer::TProxy)
                fields = {{"tproxy_hostname", "p.example"}, {"tproxy_acme_email", "a@p.example"}};
            QVERIFY(setUp(containerOf(container, ProtocolConfig::fromJson(fields, proto))));
        }
        if (container == DockerContainer::MtProxy)
            QFile::remove(containerFile(container, "/data/mtproxy-meta")); // so that the start script is read too

        ContainerConfig read = scanned(container, 8443);
        const ContainerConfig before = read;
        // Armed after the setup, so that the scripts run over a working connection; init() lifts
        // the cut before the next row.
        m_lab.cutConnectionAt(ServerLab::Cut::Drop, readOf);
        const ErrorCode error = readBack(container, read);
        QVERIFY2(isSshError(error), qPrintable(QString::number(int(error))));
        // Checked in addition to the error code: a reader that filled fields as it went would
        // return the right error with a half-changed record.
        QCOMPARE(read, before);
    }

    void diagnostics_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<bool>("listening");
        QTest::newRow("MTProxy, listening") << DockerContainer::MtProxy << true;
        QTest::newRow("Telemt, nothing listening") << DockerContainer::Telemt << false;
    }

    void diagnostics()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(bool, listening);
        if (!m_lab.containers().contains(nameOf(container))) {
            QVERIFY(setUp(containerOf(container, ProtocolConfig::fromJson({{"port", "8443"}},
                                                                          ContainerProps::defaultProtocol(container)))));
        }
        // The refresh time is taken from a different file in each kind, so the test sets the age
        // of the one that belongs to this container.
        const QString file = container == DockerContainer::Telemt ? "/data/config.toml" : "/data/proxy-multi.conf";
        QVERIFY(writeFile(containerFile(container, file), "x\n"));
        // The fraction .89 must be cut off, not rounded: 05:06:07 is expected below, where
        // rounding would give 05:06:08. `touch` prints nothing on success, hence the check for
        // empty output.
        QVERIFY(runProgram("touch", {"-d", "2026-03-04 05:06:07.89", containerFile(container, file)}).isEmpty());

        // The host's listener: this program, in the lab's network.
        QTcpServer server;
        // Port 0 lets the system choose a free one, which serverPort() then returns. The listener
        // lives until the end of the test, so it is open during the query.
        if (listening)
            QVERIFY(server.listen(QHostAddress::Any, 0));
        // Port 1 stands for a port at which nothing listens.
        const int port = listening ? server.serverPort() : 1;

        MtProxyContainerDiagnostics diagnostics;
        // A value the query has to overwrite; the 0 expected below would prove little if the field
        // had held 0 before.
        diagnostics.clientsConnected = 99;
        QCOMPARE(MtProxyInstaller::queryDiagnostics(&m_runner.session(), m_lab.credentials(), container, port, diagnostics),
                 ErrorCode::NoError);
        QCOMPARE(diagnostics.portReachable, listening);
        // The lab has no way out: the messenger cannot be reached.
        QCOMPARE(diagnostics.upstreamReachable, false);
        QCOMPARE(diagnostics.clientsConnected, 0);
        QCOMPARE(diagnostics.lastConfigRefresh, "2026-03-04 05:06:07");
        QCOMPARE(diagnostics.statsEndpoint, QString());
    }

    void diagnosticsOfOtherKindsSendNothing_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::newRow("Sftp") << DockerContainer::Sftp;
        QTest::newRow("TProxy") << DockerContainer::TProxy;
    }

    void diagnosticsOfOtherKindsSendNothing()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        // Counted before the call, so that comparing it again at the end proves no command went to
        // the server, not even one that failed.
        const qsizetype before = m_lab.sshCommands().size();
        MtProxyContainerDiagnostics diagnostics;
        // Set to true to show that the query resets the result even when it refuses the kind. -1
        // then means "not known", as opposed to 0 for no clients.
        diagnostics.portReachable = true;
        QCOMPARE(MtProxyInstaller::queryDiagnostics(&m_runner.session(), m_lab.credentials(), container, 443, diagnostics),
                 ErrorCode::InternalError);
        QCOMPARE(diagnostics.portReachable, false);
        QCOMPARE(diagnostics.clientsConnected, -1);
        QCOMPARE(m_lab.sshCommands().size(), before);
    }

    void baseReadsNothingFromTheServer_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::newRow("Ipsec") << DockerContainer::Ipsec;
        QTest::newRow("Dns") << DockerContainer::Dns;
    }

    void baseReadsNothingFromTheServer()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        // The unchanged command count separates "asked nothing" from "asked and ignored the
        // answer", which the result and the record alone could not tell apart.
        const qsizetype before = m_lab.sshCommands().size();
        ContainerConfig read = scanned(container, 53);
        const ContainerConfig copy = read;
        QCOMPARE(readBack(container, read), ErrorCode::NoError);
        QCOMPARE(read, copy);
        QCOMPARE(m_lab.sshCommands().size(), before);
    }
};

// No graphical application is created, but the QCoreApplication behind this macro supplies the
// event loop that waiting on processes and conditions relies on.
QTEST_GUILESS_MAIN(TestInstallerReadback)
#include "tst_installerreadback.moc"
