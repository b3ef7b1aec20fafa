/*
 * Runs the service containers' run scripts over SSH on a lab host and checks the "docker run" call
 * that reaches its Docker. Each row supplies a container's settings and the options expected from
 * them; runScripts() turns the settings into variables, fills and runs the script, and picks the
 * call out of the lab's record. parseRun() takes that call apart so that each option can be
 * compared on its own. The lab is started once and reset before each row, since a row expects
 * exactly one run, one container and at most one volume.
 */
#include <QJsonObject>
#include <QTest>

#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/protocolvars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/scriptlib/serverlayout.h"
#include "client/remotehost/ssh/sshsession.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "serverlab.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;


namespace {

// A recorded "docker run", taken apart as Docker reads it.
struct DockerRun
{
    QStringList flags;                    // options without a value
    // A multi-map because an option such as -p can occur several times in one call.
    QMultiMap<QString, QString> options;  // options with one
    QString image;
    QStringList arguments;                // the container's command
};

// For "docker run -d -p 1:2 img x" the flag is -d, the option -p has the value 1:2, the image is
// img and the argument x. Words are split at spaces, so a value containing one would come apart.
DockerRun parseRun(const QString &call)
{
    // An option that takes a value has to be listed here. Otherwise it would count as a flag, and
    // its value, which has no leading dash, would be taken for the image.
    static const QStringList withValue = {"--log-driver", "--restart", "--network", "--ip", "-p",
                                          "-v", "--name", "--ulimit"};
    DockerRun run;
    QStringList words = call.split(' ', Qt::SkipEmptyParts);
    words = words.mid(2); // "docker run"
    // The first word without a dash ends the options, as in Docker. What follows the image belongs
    // to the container's command, even if it begins with a dash.
    while (!words.isEmpty() && words.first().startsWith('-')) {
        const QString option = words.takeFirst();
        if (withValue.contains(option) && !words.isEmpty())
            run.options.insert(option, words.takeFirst());
        else
            run.flags.append(option);
    }
    if (!words.isEmpty())
        run.image = words.takeFirst();
    run.arguments = words;
    return run;
}

// Returns the values in the order of the call, so several ports are compared in the order the
// script gives them. An option that was not used yields an empty list.
QStringList valuesOf(const DockerRun &run, const QString &option)
{
    QStringList values = run.options.values(option);
    std::reverse(values.begin(), values.end()); // QMultiMap keeps the last insert first
    return values;
}

} // namespace

// The service containers' run scripts on the lab's host: what Docker is
// asked to start.
class TestServiceContainerRuns : public QObject
{
    Q_OBJECT

    ServerLab m_lab;
    // Kept from initTestCase() and reported by init(), so a lab that failed to start is never
    // reset or used.
    QString m_labError;

private slots:
    void initTestCase()
    {
        m_labError = m_lab.start();
    }

    void init()
    {
        if (!m_labError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_labError);
        m_lab.reset();
        m_lab.setInstalled("docker", true);
    }

    void runScripts_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("logDriver"); // empty: Docker's default
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<bool>("dataVolume");
        QTest::addColumn<QStringList>("network"); // network and address
        QTest::addColumn<QStringList>("ulimits");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("dns") << DockerContainer::Dns << QJsonObject{} << "none" << QStringList() << false
                             << QStringList{ServerLayout::kDnsNetwork, ServerLayout::dnsResolverAddress()}
                             << QStringList() << QStringList();
        // The password carries a dot and a tilde, and has to reach the container's command
        // unchanged by the shell.
        QTest::newRow("sftp") << DockerContainer::Sftp
                              << QJsonObject{{"port", "2222"}, {"userName", "sftp_user"}, {"password", "Pa55.word~x"}}
                              << "none" << QStringList{"2222:22/tcp"} << false << QStringList() << QStringList()
                              << QStringList{"sftp_user:Pa55.word~x:::upload"};
        QTest::newRow("socks5") << DockerContainer::Socks5Proxy << QJsonObject{{"port", "1080"}} << QString()
                                << QStringList{"1080:1080/tcp"} << false << QStringList() << QStringList()
                                << QStringList();
        QTest::newRow("mtproxy") << DockerContainer::MtProxy << QJsonObject{{"port", "8443"}} << "none"
                                 << QStringList{"8443:8443/tcp"} << true << QStringList() << QStringList()
                                 << QStringList();
        // No port is among the settings, so 443 is the default the generated variables supply.
        QTest::newRow("telemt") << DockerContainer::Telemt << QJsonObject{} << "none" << QStringList{"443:443/tcp"}
                                << true << QStringList() << QStringList{"nofile=65536:65536"} << QStringList();
        // The only row with two ports: the host's 8080 goes to 80 in the container and 8443 to
        // 443, in this order.
        QTest::newRow("tproxy") << DockerContainer::TProxy << QJsonObject{{"port", "8443"}, {"tproxy_http_port", "8080"}}
                                << "none" << QStringList{"8080:80/tcp", "8443:443/tcp"} << true << QStringList()
                                << QStringList() << QStringList();
        QTest::newRow("tor website") << DockerContainer::TorWebSite << QJsonObject{} << "none" << QStringList()
                                     << false << QStringList() << QStringList() << QStringList();
    }

    void runScripts()
    {
        QFETCH(DockerContainer, container);
        QFETCH(QJsonObject, fields);
        QFETCH(QString, logDriver);
        QFETCH(QStringList, ports);
        QFETCH(bool, dataVolume);
        QFETCH(QStringList, network);
        QFETCH(QStringList, ulimits);
        QFETCH(QStringList, arguments);
        const QString name = ContainerProps::containerToString(container);
        const ServerCredentials credentials = m_lab.credentials();
        // The settings go under the name of the container's default protocol in the configuration,
        // so this name has to match the container.
        const QString protocol = ProtocolProps::protoToString(ContainerProps::defaultProtocol(container));
        ErrorCode error = ErrorCode::NoError;
        ScriptVariables vars = genBaseVars(credentials, container, {}, {}, &error);
        vars += genProtocolVarsForContainer(
            container, ContainerConfig::fromJson({{"container", name}, {protocol, fields}}), &error);
        QCOMPARE(error, ErrorCode::NoError);

        SshSession session;
        QString output;
        // Passed for both callback parameters below, so the output holds what either of them
        // delivers.
        const SshSession::OutputCallback collect = [&output](const QString &chunk, libssh::Client &) {
            output += chunk;
            return ErrorCode::NoError;
        };
        QCOMPARE(session.runScript(credentials, SshSession::replaceVars(scriptData(ContainerScriptKind::RunContainer,
                                                                                   container), vars),
                                   collect, collect),
                 ErrorCode::NoError);

        // Other Docker commands in the script are left out. Exactly one run must remain, or the
        // comparison would not know which to take.
        QStringList runs;
        for (const QString &call : m_lab.calls())
            if (call.startsWith("docker run "))
                runs.append(call);
        QCOMPARE(runs.size(), 1);
        const DockerRun run = parseRun(runs.first());
        // The flags must be -d and nothing else, so an added option without a value, or one that
        // parseRun() does not list, fails here.
        QCOMPARE(run.flags, QStringList{"-d"});
        QCOMPARE(valuesOf(run, "--restart"), QStringList{"always"});
        QCOMPARE(valuesOf(run, "--name"), QStringList{name});
        QCOMPARE(run.image, name);
        QCOMPARE(valuesOf(run, "--log-driver"), logDriver.isEmpty() ? QStringList() : QStringList{logDriver});
        QCOMPARE(valuesOf(run, "-p"), ports);
        const QString volume = ServerLayout::dataVolume(container);
        QCOMPARE(valuesOf(run, "-v"), dataVolume ? QStringList{volume + ":/data"} : QStringList());
        // The two options are joined in a fixed order, network before address. An empty
        // expectation therefore means that neither was given.
        QCOMPARE(QStringList(valuesOf(run, "--network") + valuesOf(run, "--ip")), network);
        QCOMPARE(valuesOf(run, "--ulimit"), ulimits);
        QCOMPARE(run.arguments, arguments);

        // The lab's Docker now runs it, with its data volume.
        QCOMPARE(m_lab.containers(), QStringList{name});
        QCOMPARE(m_lab.volumes(), dataVolume ? QStringList{volume} : QStringList());
        // The text is searched in addition to the error code, so a complaint from a command whose
        // status the script passes over still fails the row.
        QVERIFY2(!output.contains("Error"), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestServiceContainerRuns)
#include "tst_servicecontainerruns.moc"
