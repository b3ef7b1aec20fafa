// The tunnel daemon's pipe of the real service, run in its console form from
// a test installation folder; the client driver, installed under the client
// program's name, is the admitted client and socat an outsider.
#include <QStandardPaths>
#include <QTest>

#include <csignal>

#include "common/ipc/daemonpipe.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/fixtureunavailable.h"

#include "daemonpiperequests.h"
#include "tests/support/process/testprocess.h"

namespace {

constexpr int kOverlongBytes = 1024 * 1024 + 1;

QString writeCommand(const char *id, const QByteArray &bytes)
{
    return QStringLiteral("pipe-write %1 %2").arg(QLatin1String(id), QString::fromLatin1(bytes.toBase64()));
}

QByteArrayList lines(const QJsonObject &reply)
{
    QByteArrayList result;
    for (const QJsonValue &line : reply.value(QStringLiteral("lines")).toArray())
        result.append(line.toString().toUtf8());
    return result;
}

} // namespace

class TestDaemonPipeService : public QObject
{
    Q_OBJECT

private:
    ServiceInstallation installation;
    ky::test::TestProcess service;

    QString daemonSocketPath() const { return installation.tmp + QStringLiteral("/kestrelyard/NDWuajqohAmghulDjoovrnvvz62659779X0RE"); }

    static void stop(QProcess &process)
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(ServiceInstallation::kWaitMs);
    }

private slots:
    void initTestCase()
    {
        if (!installation.create())
            KY_FIXTURE_UNAVAILABLE("cannot create the test installation folder");
        QVERIFY(installation.startService(service));
        QVERIFY(QFile::exists(daemonSocketPath()));
    }

    void cleanupTestCase()
    {
        if (service.state() == QProcess::Running)
            stop(service);
    }

    void requests_data() { daemonpipe::addRequestRows(); }

    void requests()
    {
        QFETCH(QByteArrayList, writes);
        QFETCH(QByteArrayList, replies);
        QStringList commands{ "pipe-open a" };
        for (const QByteArray &bytes : writes)
            commands.append(writeCommand("a", bytes));
        commands.append(writeCommand("a", daemonpipe::kStatusProbe));
        commands.append(QStringLiteral("pipe-read a %1").arg(replies.size() + 1));

        const QList<QJsonObject> results = installation.drive(installation.driverPath(), commands);
        QCOMPARE(results.size(), commands.size());
        QVERIFY(results.first().value("ok").toBool());
        QCOMPARE(lines(results.last()), replies + QByteArrayList{ daemonpipe::kStatusReply });
    }

    void overlongLineClosesOnlyThatConnection()
    {
        const QStringList commands{
            "pipe-open long", "pipe-open short", QStringLiteral("pipe-fill long %1").arg(kOverlongBytes),
            "pipe-closed long", writeCommand("short", daemonpipe::kStatusProbe), "pipe-read short 1",
        };
        const QList<QJsonObject> results = installation.drive(installation.driverPath(), commands);
        QCOMPARE(results.size(), commands.size());
        QVERIFY(results[0].value("ok").toBool() && results[1].value("ok").toBool());
        QVERIFY(results[3].value("ok").toBool());
        QCOMPARE(lines(results[5]), QByteArrayList{ daemonpipe::kStatusReply });
    }

    void outsiderIsCutOff()
    {
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (socat.isEmpty())
            KY_FIXTURE_UNAVAILABLE("socat is not installed");
        ky::test::TestProcess outsider;
        outsider.start(socat, { "-", QStringLiteral("UNIX-CONNECT:") + daemonSocketPath() });
        QVERIFY(outsider.waitForStarted(ServiceInstallation::kWaitMs));
        outsider.write(daemonpipe::kStatusProbe);
        // The service closes the connection; socat ends although its input stays open.
        QVERIFY(outsider.waitForFinished(ServiceInstallation::kWaitMs));
        QCOMPARE(outsider.readAllStandardOutput(), QByteArray());

        // The client program is still served.
        const QList<QJsonObject> results = installation.drive(
            installation.driverPath(), { "pipe-open a", writeCommand("a", daemonpipe::kStatusProbe), "pipe-read a 1" });
        QCOMPARE(results.size(), 3);
        QCOMPARE(lines(results[2]), QByteArrayList{ daemonpipe::kStatusReply });
    }

    // Runs last: it restarts the service on a taken daemon pipe name.
    void takenDaemonPipeNameCostsNothingElse()
    {
        stop(service);
        QCOMPARE(service.exitCode(), 0);
        QFile::remove(daemonSocketPath());
        QVERIFY(QDir().mkpath(daemonSocketPath() + QStringLiteral("/occupied")));

        QVERIFY(installation.startService(service));
        const QList<QJsonObject> results = installation.drive(installation.driverPath(), { "connect", "deleteTun", "pipe-open a" });
        QCOMPARE(results.size(), 3);
        QVERIFY(results[0].value("ok").toBool());
        QVERIFY(results[1].value("ok").toBool());
        QVERIFY(!results[2].value("ok").toBool());
        stop(service);
        QCOMPARE(service.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDaemonPipeService)
#include "tst_daemonpipeservice.moc"
