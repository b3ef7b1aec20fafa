#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "clientpkcs12.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/fixtureunavailable.h"

namespace {

constexpr int kConnectWaitMs = 60000;
constexpr quint32 kDialConnected = 8192;
const QString kPassword = QStringLiteral("pfx pass 'quoted'");
const QString kEntry = QStringLiteral("KestrelYard IKEv2");

// A stored IPsec server whose client part holds the certificate as imported.
QJsonObject ipsecServer(const QString &cert, const QString &password)
{
    const QJsonObject client { { "hostName", "vpn.example.net" }, { "cert", cert }, { "password", password } };
    const QJsonObject ikev2 { { "last_config", compactJson(client) } };
    return { { "hostName", "vpn.example.net" },
             { "description", "IKEv2 end to end" },
             { "dns1", "198.51.100.53" },
             { "dns2", "198.51.100.54" },
             { "containers", QJsonArray { QJsonObject { { "container", "corvel-ipsec" }, { "ikev2", ikev2 } } } },
             { "defaultContainer", "corvel-ipsec" } };
}

} // namespace

// A stored IKEv2 server connected through the client's connection path
// against the real service, in a network namespace of the run's own: the
// service checks the client's PKCS#12 file and starts the certificate
// utility's stand-in from its system folder, which opens the file with the
// password; the dial goes to the client's in-memory remote-access service.
// The file with the client's key never outlives the import's answer.
class TestIkev2EndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestNetworkNamespace> space;
    std::unique_ptr<ServiceInstallation> installation;
    QTemporaryDir fixtures;
    QTemporaryDir certificateFolder;
    QString pkcs12;
    QString unavailable;

    QString recordsFolder() const { return installation->root.filePath(QStringLiteral("records")); }

    QByteArray utilityRecord(const QString &kind) const
    {
        QFile file(recordsFolder() + QStringLiteral("/certutil.") + kind);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList certificateFolderEntries() const
    {
        return QDir(certificateFolder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QString startFixture()
    {
        if (::geteuid() != 0)
            return QStringLiteral("the service's routes need a network namespace, and that needs root");
        if (!fixtures.isValid() || !certificateFolder.isValid())
            return QStringLiteral("no temporary folder");
        pkcs12 = QString::fromLatin1(makeClientPkcs12(fixtures.path(), kPassword).toBase64());
        if (pkcs12.isEmpty())
            return QStringLiteral("openssl could not make the client certificate");
        space = std::make_unique<TestNetworkNamespace>(QStringLiteral("ikev2-e2e"));
        if (QString error = space->create(); !error.isEmpty())
            return error;
        if (!space->run(QStringLiteral("link set lo up")))
            return QStringLiteral("cannot bring up the namespace's loopback");
        installation = std::make_unique<ServiceInstallation>();
        if (!installation->create() || !QDir().mkpath(installation->folder + QStringLiteral("/system32"))
            || !installation->addProgram(QStringLiteral(KY_STANDIN_PROGRAM), QStringLiteral("system32/certutil")))
            return QStringLiteral("cannot fill the test installation folder");
        installation->launcher = { QStandardPaths::findExecutable("ip", { "/usr/sbin", "/sbin", "/usr/bin" }),
                                   "netns", "exec", space->name() };
        installation->extraEnvironment.insert("KY_STANDIN_RECORD_DIR", recordsFolder());
        return {};
    }

    // Starts the service and a driver holding the server; check QTest::currentTestFailed() afterwards.
    void begin(EndToEndRun &run, const QJsonObject &server)
    {
        QDir(recordsFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(recordsFolder()));
        QVERIFY(installation->startService(run.service));
        QVERIFY(installation->openDriver(run.driver));
        const QJsonObject options { { "temporaryFolder", certificateFolder.path() },
                                    { "dialStates", QJsonArray { int(kDialConnected) } } };
        for (const QString &command : { QStringLiteral("connect"), "ikev2-options " + base64Json(options),
                                        "server-add " + base64Json(server) }) {
            const QJsonObject reply = ServiceInstallation::ask(run.driver, command);
            QVERIFY2(reply.value("ok").toBool(), qPrintable(command.section(u' ', 0, 0) + u' ' + compactJson(reply)));
        }
    }

    QStringList journal(EndToEndRun &run)
    {
        QStringList lines;
        for (const QJsonValue &line : ServiceInstallation::ask(run.driver, QStringLiteral("ikev2-journal"))
                                          .value("journal")
                                          .toArray())
            lines << line.toString();
        return lines;
    }

    void end(EndToEndRun &run)
    {
        run.driver.closeWriteChannel();
        if (!run.driver.waitForFinished(ServiceInstallation::kWaitMs))
            EndToEndNetwork::stopByPid(run.driver);
        EndToEndNetwork::stopByPid(run.service);
        QCOMPARE(run.service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.service.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        unavailable = startFixture();
    }

    void init()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
    }

    void cleanup()
    {
        // No attempt leaves the client's key behind, however it ended.
        QCOMPARE(certificateFolderEntries(), QStringList());
    }

    void cleanupTestCase()
    {
        installation.reset();
        space.reset();
    }

    // The service imports the file through the utility, which opens it with
    // the password; only then is the entry dialled. The file is gone by then.
    void importedCertificateThenDials()
    {
        EndToEndRun run;
        begin(run, ipsecServer(pkcs12, kPassword));
        if (QTest::currentTestFailed())
            return;

        const QJsonObject connected =
            ServiceInstallation::ask(run.driver, QStringLiteral("vpn-connect %1").arg(kConnectWaitMs), kConnectWaitMs + 5000);
        QVERIFY2(connected.value("state").toString() == QLatin1String("Connected"),
                 qPrintable(compactJson(connected) + u' ' + QString::fromUtf8(utilityRecord("args"))
                            + u' ' + journal(run).join(u',')));

        // The utility got the six arguments and opened the file with the password.
        const QStringList arguments = QString::fromUtf8(utilityRecord("args")).split(u'\n');
        QCOMPARE(arguments.size(), 6);
        QCOMPARE(arguments.mid(0, 4), QStringList({ "-f", "-importpfx", "-p", kPassword }));
        QCOMPARE(QFileInfo(arguments.at(4)).absolutePath(), QFileInfo(certificateFolder.path()).absoluteFilePath());
        QCOMPARE(arguments.at(5), QStringLiteral("NoExport"));
        QCOMPARE(utilityRecord("pkcs12"), QByteArray("0"));
        QCOMPARE(certificateFolderEntries(), QStringList());
        QVERIFY(journal(run).contains("dial " + kEntry));

        const QJsonObject disconnected =
            ServiceInstallation::ask(run.driver, QStringLiteral("vpn-disconnect 30000"), 35000);
        QVERIFY2(disconnected.value("state").toString() == QLatin1String("Disconnected"),
                 qPrintable(compactJson(disconnected) + QStringLiteral(" driver %1 %2 %3")
                                                            .arg(int(run.driver.state()))
                                                            .arg(run.driver.exitCode())
                                                            .arg(int(run.driver.exitStatus()))));
        QVERIFY(!journal(run).filter(QStringLiteral("hang up")).isEmpty());
        end(run);
    }

    // Files the service refuses to hand to the utility: the attempt ends in
    // Error without a dial, and the file is gone.
    void refusedCertificateEndsWithoutDial_data()
    {
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << QString() << QStringLiteral("guess");
        QTest::newRow("not a PKCS#12") << QString::fromLatin1(QByteArray("-----BEGIN CERTIFICATE-----").toBase64())
                                       << kPassword;
    }
    void refusedCertificateEndsWithoutDial()
    {
        QFETCH(QString, cert);
        QFETCH(QString, password);
        EndToEndRun run;
        begin(run, ipsecServer(cert.isEmpty() ? pkcs12 : cert, password));
        if (QTest::currentTestFailed())
            return;

        const QJsonObject failed =
            ServiceInstallation::ask(run.driver, QStringLiteral("vpn-connect %1").arg(kConnectWaitMs), kConnectWaitMs + 5000);
        QVERIFY2(failed.value("ok").toBool(), qPrintable(compactJson(failed)));
        QCOMPARE(failed.value("state").toString(), QStringLiteral("Error"));
        QVERIFY(!driverStateNames(failed).contains(QStringLiteral("Connected")));
        QCOMPARE(failed.value("lastError").toInt(), 101);
        QVERIFY(utilityRecord("args").isEmpty());
        QVERIFY(journal(run).filter(QStringLiteral("dial ")).isEmpty());
        QCOMPARE(certificateFolderEntries(), QStringList());
        end(run);
    }
};

QTEST_GUILESS_MAIN(TestIkev2EndToEnd)
#include "tst_ikev2endtoend.moc"
