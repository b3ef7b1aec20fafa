#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cstdio>
#include <memory>

#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/controllers/installcontroller.h"
#include "client/servers/installers/installerbase.h"
#include "client/servers/installers/installerfactory.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "labcontainerprograms.h"
#include "serverlab.h"
#include "settingsfixture.h"
#include "tests/client/remotehost/scripts/support/containerfixtures.h"

using namespace corvel;

namespace {

struct Step
{
    const char *name;
    QRegularExpression marker;
};

QRegularExpression literal(const QString &text)
{
    return QRegularExpression(QRegularExpression::escape(text));
}

// The first command of each step, as the server sees it; the SCP transfer
// of an upload into a container, which names only the host copy, goes with
// the step of the command after it.
QList<Step> stepsOf(DockerContainer container)
{
    const QString name = ContainerProps::containerToString(container);
    return {{"sudo check", literal("PROBE='uname'")},
            {"package-manager check", literal("TOOL='fuser'")},
            {"Docker installation", literal("Dist: $DIST")},
            {"port check", literal("sudo lsof -i -P -n")},
            {"host preparation", literal("sudo mkdir -p '/opt/corvel/")},
            {"removal", literal("sudo docker stop '")},
            {"Dockerfile", literal("sudo rm /opt/corvel/" + name + "/Dockerfile")},
            {"build", literal("sudo docker build")},
            {"run", literal("--name '" + name + "'")},
            {"configure", QRegularExpression("dirname /opt/corvel/[A-Za-z0-9]{16}\\.sh")},
            {"Xray server configuration", literal("/opt/corvel/xray/xray_uuid.key")},
            {"firewall", literal("sudo sysctl -w net.ipv4.ip_forward=1")},
            {"start", literal("dirname /opt/corvel/start.sh")}};
}

bool isScp(const QString &command)
{
    return command.startsWith(QLatin1String("scp "));
}

// The transfer of an upload into a container, to a host copy in /tmp.
bool isHostCopyTransfer(const QString &command)
{
    return command.startsWith(QLatin1String("scp -t  '/tmp/"));
}

// The commands an upload into a container or a container script brings
// with it besides the transfer: the folder made, the copy, the host copy
// shredded, the staged script removed.
bool isUploadCommand(const QString &command)
{
    static const QRegularExpression upload(
        QStringLiteral("^(scp |sudo docker exec -i \\S+ mkdir -p  \"\\$\\(dirname |sudo docker cp /tmp/|sudo shred -u "
                       "/tmp/|sudo docker exec -i \\S+ rm /opt/corvel/[A-Za-z0-9]{16}\\.sh )"));
    return upload.match(command).hasMatch();
}

// The remote commands a script becomes: each line, or lines joined by a
// trailing backslash, that does not start with "#".
int commandGroups(const QString &script)
{
    int groups = 0;
    bool continued = false;
    for (const QString &line : script.split('\n', Qt::SkipEmptyParts)) {
        if (!continued && !line.startsWith('#'))
            ++groups;
        continued = line.endsWith('\\');
    }
    return groups;
}

} // namespace

// The whole set-up of an Xray and a SOCKS5 container in the server lab,
// whose programs answer at once: where the wall time and the SSH round trips
// (exec channels and SCP transfers, as the lab's sshd sees them) go, step
// by step.
class BenchInstallPipeline : public QObject
{
    Q_OBJECT

    ServerLab m_lab;
    QString m_labError;

private slots:
    void initTestCase()
    {
        m_labError = m_lab.start();
        if (!m_labError.isEmpty())
            return;
        // Docker comes once, as on a server that had it before.
        InstallController controller(nullptr, nullptr);
        std::unique_ptr<InstallerBase> installer(createInstaller(DockerContainer::Socks5Proxy, nullptr));
        ContainerConfig config = installer->createDefaultConfig(DockerContainer::Socks5Proxy, 1080, TransportProto::Tcp);
        prepare(DockerContainer::Socks5Proxy);
        if (controller.runContainerSetup(m_lab.credentials(), DockerContainer::Socks5Proxy, config, false)
            != ErrorCode::NoError)
            m_labError = QStringLiteral("the warm-up set-up failed");
    }

    void prepare(DockerContainer container)
    {
        const QString name = ContainerProps::containerToString(container);
        labcontainerprograms::addIdleTail(m_lab, name);
        m_lab.addContainerProgram(name, "sleep", containerfixtures::sleep().toUtf8());
        if (container == DockerContainer::Xray) {
            labcontainerprograms::addXrayTool(m_lab, name);
            m_lab.addContainerProgram(name, "x25519.txt",
                                      "Private key: aGVsbG8tcHJpdmF0ZS1rZXktb2YtdGhlLXNlcnZlcjA\n"
                                      "Public key: cHVibGljLWtleS1vZi10aGUtc2VydmVyLWZvci1hbGw\n");
        }
    }

    void pipeline_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::newRow("Xray") << DockerContainer::Xray;
        QTest::newRow("SOCKS5") << DockerContainer::Socks5Proxy;
    }

    void pipeline()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        prepare(container);
        const Proto proto = ContainerProps::defaultProtocol(container);
        std::unique_ptr<InstallerBase> installer(createInstaller(container, nullptr));
        ContainerConfig config = installer->createDefaultConfig(container, ProtocolProps::defaultPort(proto),
                                                                ProtocolProps::defaultTransportProto(proto));
        InstallController controller(nullptr, nullptr);

        const qsizetype before = m_lab.sshCommands().size();
        m_lab.timeSshCommands();
        const qint64 startNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
        QElapsedTimer wall;
        wall.start();
        QCOMPARE(controller.runContainerSetup(m_lab.credentials(), container, config, false), ErrorCode::NoError);
        const qint64 wallMs = wall.elapsed();
        const qint64 endNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
        const QStringList commands = m_lab.sshCommands().mid(before);
        const QList<qint64> times = m_lab.sshCommandTimes();
        QCOMPARE(times.size(), commands.size());

        // Each command belongs to the last step whose first command came
        // at or before it.
        const QList<Step> steps = stepsOf(container);
        QList<int> firsts;
        for (const Step &step : steps) {
            int at = -1;
            for (int i = 0; i < commands.size() && at < 0; ++i)
                if (step.marker.match(commands.at(i)).hasMatch())
                    at = i;
            if (at > 0 && isHostCopyTransfer(commands.at(at - 1)))
                --at;
            firsts.append(at);
        }
        const QString kind = QTest::currentDataTag();
        const QList<qint64> connections = m_lab.sshCommandConnections();
        std::printf("FIGURE: %s whole set-up: %lld ms, %lld round trips, %lld SSH connection(s)\n", qPrintable(kind),
                    wallMs, qlonglong(commands.size()),
                    qlonglong(QSet<qint64>(connections.begin(), connections.end()).size()));
        std::printf("FIGURE: %s until the first command: %.1f ms\n", qPrintable(kind),
                    times.isEmpty() ? 0.0 : (times.first() - startNs) / 1e6);
        std::printf("FIGURE: %s command groups of run_container.sh: %d, of setup_host_firewall.sh: %d\n",
                    qPrintable(kind), commandGroups(scriptData(ContainerScriptKind::RunContainer, container)),
                    commandGroups(sharedScriptData(SharedScriptKind::SetupHostFirewall)));
        for (int s = 0; s < steps.size(); ++s) {
            if (firsts.at(s) < 0)
                continue;
            int next = commands.size();
            for (int t = s + 1; t < steps.size(); ++t)
                if (firsts.at(t) >= 0) {
                    next = firsts.at(t);
                    break;
                }
            const qint64 until = next < times.size() ? times.at(next) : endNs;
            const QStringList own = commands.mid(firsts.at(s), next - firsts.at(s));
            int scp = 0;
            int upload = 0;
            for (const QString &command : own) {
                scp += isScp(command) ? 1 : 0;
                upload += isUploadCommand(command) ? 1 : 0;
            }
            std::printf("FIGURE: %s %s: %.1f ms, %lld round trips (%lld commands of the step, %d of uploads, of "
                        "which %d SCP)\n",
                        qPrintable(kind), steps.at(s).name, (until - times.at(firsts.at(s))) / 1e6,
                        qlonglong(own.size()), qlonglong(own.size() - upload), upload, scp);
        }
        // Every command, for a reader who checks the attribution.
        if (qEnvironmentVariableIsSet("KY_BENCH_COMMANDS"))
            for (int i = 0; i < commands.size(); ++i)
                std::printf("COMMAND %d [%lld]: %s\n", i, qlonglong(i < connections.size() ? connections.at(i) : 0),
                            qPrintable(commands.at(i).left(160).replace('\n', ' ')));
        std::fflush(stdout);
    }

    // A new server for Xray on a host that already runs two containers (the
    // warm-up's SOCKS5 proxy and an MTProxy): the scan with its read-backs,
    // the set-up, and the user's own client after it, as shares of the whole.
    void installServer()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        {
            InstallController setUp(nullptr, nullptr);
            std::unique_ptr<InstallerBase> installer(createInstaller(DockerContainer::Sftp, nullptr));
            ContainerConfig config = installer->createDefaultConfig(DockerContainer::Sftp, 2222, TransportProto::Tcp);
            prepare(DockerContainer::Sftp);
            QCOMPARE(setUp.runContainerSetup(m_lab.credentials(), DockerContainer::Sftp, config, false),
                     ErrorCode::NoError);
        }
        // The Xray of the pipeline's rows goes, so that it is installed anew.
        SshSession remover;
        QCOMPARE(remover.runScript(m_lab.credentials(), "sudo docker rm -f corvel-xray"), ErrorCode::NoError);
        prepare(DockerContainer::Xray);
        SettingsFixture settings;
        InstallController controller(&settings.servers, &settings.settings);
        controller.setPackageManagerWait(std::chrono::milliseconds(1), 30);

        const qsizetype before = m_lab.sshCommands().size();
        m_lab.timeSshCommands();
        QElapsedTimer wall;
        wall.start();
        const qint64 startNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
        bool installed = false;
        QCOMPARE(controller.installServer(m_lab.credentials(), DockerContainer::Xray, 443, TransportProto::Tcp,
                                          installed),
                 ErrorCode::NoError);
        const qint64 wallMs = wall.elapsed();
        const qint64 endNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
        QVERIFY(installed);
        QCOMPARE(settings.servers.serversCount(), 1);
        const QStringList commands = m_lab.sshCommands().mid(before);
        const QList<qint64> times = m_lab.sshCommandTimes();
        QCOMPARE(times.size(), commands.size());

        // The list comes first, its read-backs up to the set-up's first
        // command; the set-up ends with the start of the container.
        int pipeline = -1;
        int afterPipeline = commands.size();
        for (int i = 0; i < commands.size(); ++i) {
            if (pipeline < 0 && commands.at(i).contains(QLatin1String("PROBE='uname'")))
                pipeline = i;
            if (commands.at(i).startsWith(QLatin1String("sudo docker exec -d corvel-xray")))
                afterPipeline = i + 1;
        }
        QVERIFY(pipeline > 0);
        const auto span = [&](int from, int to) {
            const qint64 begin = from < times.size() ? times.at(from) : endNs;
            const qint64 end = to < times.size() ? times.at(to) : endNs;
            return (end - begin) / 1e6;
        };
        std::printf("FIGURE: installServer Xray beside two containers: %lld ms, %lld round trips\n", wallMs,
                    qlonglong(commands.size()));
        std::printf("FIGURE: installServer until the first command: %.1f ms\n",
                    times.isEmpty() ? 0.0 : (times.first() - startNs) / 1e6);
        std::printf("FIGURE: installServer scan (the list): %.1f ms, 1 round trip\n", span(0, 1));
        std::printf("FIGURE: installServer read-backs of the two: %.1f ms, %d round trips\n", span(1, pipeline),
                    pipeline - 1);
        std::printf("FIGURE: installServer set-up: %.1f ms, %d round trips\n", span(pipeline, afterPipeline),
                    afterPipeline - pipeline);
        std::printf("FIGURE: installServer user's client and storing: %.1f ms, %lld round trips\n",
                    span(afterPipeline, int(commands.size())), qlonglong(commands.size() - afterPipeline));
        std::fflush(stdout);
    }
};

QTEST_GUILESS_MAIN(BenchInstallPipeline)
#include "bench_installpipeline.moc"
