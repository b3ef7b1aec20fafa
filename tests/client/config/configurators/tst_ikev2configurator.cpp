#include "client/config/configurators/ikev2configurator.h"
#include "client/remotehost/ssh/sshsession.h"
#include "support/containerserver.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

const DockerContainer kIpsec = DockerContainer::Ipsec;
const QByteArray kCaFileContent = "ca-p12-bytes";

QString run(const QString &program, const QStringList &arguments, const QByteArray &input = {}, int *exitCode = nullptr)
{
    ky::test::TestProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

ContainerConfig ikev2Container(const QString &hostName)
{
    Ikev2ProtocolConfig ikev2;
    ikev2.hostName = hostName;
    ContainerConfig container;
    container.container = kIpsec;
    container.protocolConfig = ikev2;
    return container;
}

const QStringList kIssueSteps{u"mkdir /opt/corvel"_qs, u"write script"_qs, u"run script"_qs, u"remove script"_qs};

} // namespace

// Client certificates are issued by Debian's NSS tools in the stand-in
// container's database and checked with OpenSSL.
class TestIkev2Configurator : public QObject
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
        unmountProc();
        m_server.dropConnectionOnCallContaining(QString());
        QDir(m_server.containerPath(kIpsec, QString())).removeRecursively();
        m_server.createContainer(kIpsec);
        QDir().mkpath(m_server.containerPath(kIpsec, u"/opt/corvel/ikev2/clients"_qs));
        QVERIFY(makeDatabase(true));
        QVERIFY(m_server.writeContainerFile(kIpsec, u"/etc/ipsec.d/ca_cert_base64.p12"_qs, kCaFileContent));
        // The issuing command reads its noise through a process substitution,
        // which needs /proc inside the container.
        const QString proc = m_server.containerPath(kIpsec, u"/proc"_qs);
        QDir().mkpath(proc);
        int code = -1;
        run(u"mount"_qs, {u"--bind"_qs, u"/proc"_qs, proc}, {}, &code);
        QCOMPARE(code, 0);
        m_server.clearDockerSteps();
    }

    void cleanup() { unmountProc(); }
    void cleanupTestCase() { unmountProc(); }

    void issuesClientCertificate()
    {
        SshSession session;
        Ikev2Configurator configurator(&session);
        ErrorCode error = ErrorCode::UnknownError;
        const ProtocolConfig result = configurator.createConfig(m_server.credentials(), kIpsec,
                                                                ikev2Container(u"vpn.example"_qs), {}, error);
        QCOMPARE(error, ErrorCode::NoError);
        const Ikev2ProtocolConfig *ikev2 = result.get<Ikev2ProtocolConfig>();
        QVERIFY(ikev2 && ikev2->clientConfig);
        const Ikev2ClientConfig &client = *ikev2->clientConfig;
        QCOMPARE(ikev2->hostName, u"vpn.example"_qs); // the stored host name stays
        QCOMPARE(client.hostName, m_server.credentials().hostName);
        QCOMPARE(client.clientId.size(), 16);
        QCOMPARE(client.userName, client.clientId);
        QVERIFY(client.password.isEmpty());

        const QString file = u"/opt/corvel/ikev2/clients/"_qs + client.clientId + u".p12"_qs;
        const QStringList reads{u"read "_qs + file, u"read /etc/ipsec.d/ca_cert_base64.p12"_qs};
        QCOMPARE(m_server.dockerSteps(), kIssueSteps + kIssueSteps + reads);

        const QByteArray p12 = QByteArray::fromBase64(client.cert.toLatin1());
        QCOMPARE(p12, m_server.readContainerFile(kIpsec, file));
        const QString certificate = certificateOf(p12);
        QVERIFY2(certificate.contains(u"Public-Key: (3072 bit)"_qs), qPrintable(certificate));
        QVERIFY2(certificate.contains(u"Subject: CN = "_qs + client.clientId + u", O = IKEv2 VPN"_qs), qPrintable(certificate));
        QVERIFY(certificate.contains(u"Issuer: CN = IKEv2 VPN CA, O = IKEv2 VPN"_qs));
        QVERIFY(certificate.contains(u"DNS:"_qs + client.clientId));
        QVERIFY(certificate.contains(u"TLS Web Server Authentication, TLS Web Client Authentication"_qs));
        QVERIFY(certificate.contains(u"Digital Signature, Key Encipherment"_qs));

        const QJsonObject config = QJsonDocument::fromJson(client.nativeConfig.toUtf8()).object();
        QCOMPARE(config.keys(), (QStringList{u"cert"_qs, u"hostName"_qs, u"password"_qs, u"userName"_qs}));
        QCOMPARE(config.value(u"cert"_qs).toString(), client.cert);
        QCOMPARE(config.value(u"password"_qs), QJsonValue(QString()));
        QVERIFY(client.nativeConfig.startsWith(u"{\n    \"cert\": "_qs));
    }

    void hostNameComesFromCredentialsWithoutStoredConfig()
    {
        ContainerConfig other;
        other.container = kIpsec;
        SshSession session;
        Ikev2Configurator configurator(&session);
        ErrorCode error = ErrorCode::UnknownError;
        const ProtocolConfig result = configurator.createConfig(m_server.credentials(), kIpsec, other, {}, error);
        QCOMPARE(error, ErrorCode::NoError);
        QCOMPARE(result.get<Ikev2ProtocolConfig>()->hostName, m_server.credentials().hostName);
    }

    // Without the CA the certificate step fails; what follows must not turn
    // that into a configuration with an empty certificate.
    void failedCertificateStepGivesNoConfiguration()
    {
        QVERIFY(makeDatabase(false));
        SshSession session;
        Ikev2Configurator configurator(&session);
        ErrorCode error = ErrorCode::NoError;
        const ProtocolConfig result = configurator.createConfig(m_server.credentials(), kIpsec,
                                                                ikev2Container(u"vpn.example"_qs), {}, error);
        QCOMPARE(error, ErrorCode::SshScpFailureError);
        QCOMPARE(result, ProtocolConfig(Ikev2ProtocolConfig()));
        QVERIFY(!m_server.dockerSteps().contains(u"read /etc/ipsec.d/ca_cert_base64.p12"_qs));
    }

    void sshFailureStopsAtItsStep_data()
    {
        QTest::addColumn<QString>("failingCall");
        QTest::addColumn<int>("stepCount");
        QTest::newRow("issuing") << u"bash /opt/corvel/"_qs << 4; // the script file is still removed
        QTest::newRow("reading the client file") << u"/opt/corvel/ikev2/clients/"_qs << 9;
        QTest::newRow("reading the CA file") << u"ca_cert_base64"_qs << 10;
    }

    void sshFailureStopsAtItsStep()
    {
        QFETCH(QString, failingCall);
        QFETCH(int, stepCount);
        m_server.dropConnectionOnCallContaining(failingCall);
        SshSession session;
        Ikev2Configurator configurator(&session);
        ErrorCode error = ErrorCode::NoError;
        const ProtocolConfig result = configurator.createConfig(m_server.credentials(), kIpsec,
                                                                ikev2Container(u"vpn.example"_qs), {}, error);
        QVERIFY(error != ErrorCode::NoError);
        QVERIFY(!result.hasClientConfig());
        QCOMPARE(m_server.dockerSteps().size(), stepCount);
    }

    void genIkev2ConfigText()
    {
        Ikev2Configurator::ConnectionData data;
        data.clientCert = QByteArray("\x01\x02\x03\x04", 4);
        data.clientId = u"AbCdEfGh01234567"_qs;
        data.host = u"203.0.113.5"_qs;
        QCOMPARE(Ikev2Configurator::genIkev2Config(data),
                 u"{\n    \"cert\": \"AQIDBA==\",\n    \"hostName\": \"203.0.113.5\",\n    \"password\": \"\",\n"
                 "    \"userName\": \"AbCdEfGh01234567\"\n}\n"_qs);
    }

private:
    void unmountProc()
    {
        if (!m_server.started())
            return;
        const QString proc = m_server.containerPath(kIpsec, u"/proc"_qs);
        QFile mounts(u"/proc/self/mounts"_qs);
        if (mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(proc.toUtf8()))
            run(u"umount"_qs, {u"-l"_qs, proc});
    }

    bool makeDatabase(bool withCa)
    {
        const QString dir = m_server.containerPath(kIpsec, u"/etc/ipsec.d"_qs);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        const QString db = u"sql:"_qs + dir;
        int code = -1;
        run(u"certutil"_qs, {u"-N"_qs, u"-d"_qs, db, u"--empty-password"_qs}, {}, &code);
        if (code != 0)
            return false;
        if (withCa) {
            QTemporaryDir scratch;
            QFile noise(scratch.filePath(u"noise"_qs));
            if (!noise.open(QIODevice::WriteOnly))
                return false;
            noise.write(QByteArray(1024, 'n') + QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
            noise.close();
            // Answers: a CA, no path length limit, critical.
            const QString output = run(u"certutil"_qs,
                                       {u"-S"_qs, u"-x"_qs, u"-n"_qs, u"IKEv2 VPN CA"_qs, u"-s"_qs,
                                        u"O=IKEv2 VPN,CN=IKEv2 VPN CA"_qs, u"-k"_qs, u"rsa"_qs, u"-g"_qs, u"2048"_qs,
                                        u"-v"_qs, u"120"_qs, u"-d"_qs, db, u"-t"_qs, u"CT,,"_qs, u"-2"_qs,
                                        u"--keyUsage"_qs, u"certSigning"_qs, u"-z"_qs, noise.fileName()},
                                       "y\n\ny\n", &code);
            if (code != 0) {
                qWarning() << output;
                return false;
            }
        }
        return m_server.handOver(kIpsec);
    }

    static QString certificateOf(const QByteArray &p12)
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"client.p12"_qs));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(p12);
        file.close();
        const QString pem = run(u"openssl"_qs, {u"pkcs12"_qs, u"-in"_qs, file.fileName(), u"-passin"_qs, u"pass:"_qs,
                                                u"-nokeys"_qs, u"-clcerts"_qs});
        return run(u"openssl"_qs, {u"x509"_qs, u"-noout"_qs, u"-text"_qs}, pem.toUtf8());
    }

    ContainerServer m_server;
};

QTEST_GUILESS_MAIN(TestIkev2Configurator)
#include "tst_ikev2configurator.moc"
