#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <memory>

#include "client/servers/controllers/installcontroller.h"
#include "client/servers/installers/installerbase.h"
#include "client/servers/installers/installerfactory.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "labcontainerprograms.h"
#include "serverlab.h"
#include "tests/client/servers/scripts/support/containerfixtures.h"

using namespace corvel;

namespace {

struct Step
{
    const char *name;
    QString marker;
};

// The first command of each step, as the server sees it.
QList<Step> stepsOf(DockerContainer container)
{
    const QString name = ContainerProps::containerToString(container);
    return {{"sudo check", "PROBE='uname'"},
            {"package-manager check", "TOOL='fuser'"},
            {"Docker installation", "Dist: $DIST"},
            {"port check", "sudo lsof -i -P -n"},
            {"host preparation", "sudo mkdir -p '/opt/corvel/"},
            {"removal", "sudo docker stop '"},
            {"Dockerfile", "sudo rm /opt/corvel/" + name + "/Dockerfile"},
            {"build", "sudo docker build"},
            {"run", "--name '" + name + "'"},
            {"configure", "scp -t '/tmp/"},
            {"Xray server configuration", "/opt/corvel/xray/xray_uuid.key"},
            {"firewall", "sudo sysctl -w net.ipv4.ip_forward=1"},
            {"start", "/opt/corvel/start.sh"}};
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
                if (commands.at(i).contains(step.marker))
                    at = i;
            firsts.append(at);
        }
        const QString kind = QTest::currentDataTag();
        std::printf("FIGURE: %s whole set-up: %lld ms, %lld round trips\n", qPrintable(kind), wallMs,
                    qlonglong(commands.size()));
        std::printf("FIGURE: %s until the first command: %.1f ms\n", qPrintable(kind),
                    times.isEmpty() ? 0.0 : (times.first() - startNs) / 1e6);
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
            const int uploads = commands.mid(firsts.at(s), next - firsts.at(s)).filter(QRegularExpression("^scp ")).size();
            std::printf("FIGURE: %s %s: %.1f ms, %d round trips (%d SCP)\n", qPrintable(kind), steps.at(s).name,
                        (until - times.at(firsts.at(s))) / 1e6, next - firsts.at(s), uploads);
        }
        std::fflush(stdout);
    }
};

QTEST_GUILESS_MAIN(BenchInstallPipeline)
#include "bench_installpipeline.moc"
