#include "support/openvpnnamespacelab.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

#include "tests/support/process/testprocess.h"

namespace {

int nextLabNumber()
{
    static int number = 0;
    return ++number;
}

const QString kReadyMarker = QStringLiteral("Initialization Sequence Completed");
constexpr int kStartTimeoutMs = 20000;
constexpr int kRefusalTimeoutMs = 90000;

} // namespace

OpenVpnNamespaceLab::OpenVpnNamespaceLab()
{
    const QString tag = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(nextLabNumber());
    m_serverNs = QStringLiteral("ky-ovpn-s-") + tag;
    m_clientNs = QStringLiteral("ky-ovpn-c-") + tag;
}

OpenVpnNamespaceLab::~OpenVpnNamespaceLab()
{
    for (QProcess *process : std::as_const(m_processes)) {
        stop(process);
        delete process;
    }
    if (m_namespacesMade) {
        ip({QStringLiteral("netns"), QStringLiteral("del"), m_serverNs});
        ip({QStringLiteral("netns"), QStringLiteral("del"), m_clientNs});
    }
}

void OpenVpnNamespaceLab::stop(QProcess *process)
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(2000);
    }
}

QString OpenVpnNamespaceLab::unavailableReason()
{
    if (geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    if (!QFile::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("no /dev/net/tun");
    if (QStandardPaths::findExecutable(QStringLiteral("openvpn")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        return QStringLiteral("openvpn or ip missing");
    return {};
}

bool OpenVpnNamespaceLab::ip(const QStringList &arguments, QString *error)
{
    ky::test::TestProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), arguments);
    const bool ok = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (!ok && error)
        *error = QStringLiteral("ip ") + arguments.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(process.readAll());
    return ok;
}

bool OpenVpnNamespaceLab::setUp(QString *error)
{
    const QString pid = QString::number(QCoreApplication::applicationPid() % 1000000);
    const QString serverEnd = QStringLiteral("kyvs") + pid + QString::number(nextLabNumber() % 10);
    const QString clientEnd = QStringLiteral("kyvc") + serverEnd.mid(4);
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), m_serverNs}, error))
        return false;
    m_namespacesMade = true;
    const QList<QStringList> steps{
        {QStringLiteral("netns"), QStringLiteral("add"), m_clientNs},
        {QStringLiteral("link"), QStringLiteral("add"), serverEnd, QStringLiteral("type"), QStringLiteral("veth"),
         QStringLiteral("peer"), QStringLiteral("name"), clientEnd},
        {QStringLiteral("link"), QStringLiteral("set"), serverEnd, QStringLiteral("netns"), m_serverNs},
        {QStringLiteral("link"), QStringLiteral("set"), clientEnd, QStringLiteral("netns"), m_clientNs},
        {QStringLiteral("-n"), m_serverNs, QStringLiteral("addr"), QStringLiteral("add"), serverAddress() + u"/24"_qs,
         QStringLiteral("dev"), serverEnd},
        {QStringLiteral("-n"), m_serverNs, QStringLiteral("link"), QStringLiteral("set"), serverEnd, QStringLiteral("up")},
        {QStringLiteral("-n"), m_serverNs, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
        {QStringLiteral("-n"), m_clientNs, QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.213.0.2/24"),
         QStringLiteral("dev"), clientEnd},
        {QStringLiteral("-n"), m_clientNs, QStringLiteral("link"), QStringLiteral("set"), clientEnd, QStringLiteral("up")},
        {QStringLiteral("-n"), m_clientNs, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
        // The client redirects its default gateway, so it needs one to start from.
        {QStringLiteral("-n"), m_clientNs, QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
         QStringLiteral("via"), serverAddress()},
    };
    for (const QStringList &step : steps) {
        if (!ip(step, error))
            return false;
    }
    return m_dir.isValid();
}

QProcess *OpenVpnNamespaceLab::startOpenVpn(const QString &nameSpace, const QString &fileName,
                                           const QString &configText, const QStringList &extraArguments,
                                           QString *log)
{
    QFile file(m_dir.filePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(configText.toUtf8()) != configText.toUtf8().size())
        return nullptr;
    file.close();

    auto *process = new ky::test::TestProcess;
    m_processes.append(process);
    process->setWorkingDirectory(m_dir.path());
    process->setProcessChannelMode(QProcess::MergedChannels);
    // "ip netns exec" replaces itself with openvpn, so the pid is openvpn's.
    process->start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), nameSpace,
                                                     QStringLiteral("openvpn"), QStringLiteral("--config"), fileName}
                                             + extraArguments);
    QString output;
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired() && process->state() != QProcess::NotRunning) {
        process->waitForReadyRead(100);
        output += QString::fromUtf8(process->readAll());
        if (output.contains(kReadyMarker))
            break;
    }
    output += QString::fromUtf8(process->readAll());
    if (log)
        *log = output;
    return process;
}

bool OpenVpnNamespaceLab::startServer(const QString &configText, QString *log)
{
    QString output;
    m_server = startOpenVpn(m_serverNs, QStringLiteral("server.conf"), configText,
                            {QStringLiteral("--disable-dco")}, &output);
    if (log)
        *log = output;
    return m_server && output.contains(kReadyMarker) && m_server->state() == QProcess::Running;
}

bool OpenVpnNamespaceLab::connectClient(const QString &profileText, QString *log)
{
    QString output;
    m_client = startOpenVpn(m_clientNs, QStringLiteral("client.ovpn"), profileText,
                            {QStringLiteral("--verb"), QStringLiteral("3"), QStringLiteral("--disable-dco")}, &output);
    if (log)
        *log = output;
    return m_client && output.contains(kReadyMarker) && m_client->state() == QProcess::Running;
}

void OpenVpnNamespaceLab::stopClient()
{
    if (m_client)
        stop(m_client);
}

bool OpenVpnNamespaceLab::clientRefused(const QString &profileText, QString *log)
{
    // Over UDP a refused client hears nothing: it gives up when its TLS
    // negotiation window closes.
    QString output;
    m_client = startOpenVpn(m_clientNs, QStringLiteral("client.ovpn"), profileText,
                            {QStringLiteral("--verb"), QStringLiteral("3"), QStringLiteral("--disable-dco"),
                             QStringLiteral("--tls-exit"), QStringLiteral("--hand-window"), QStringLiteral("10")},
                            &output);
    if (!m_client)
        return false;
    if (!output.contains(kReadyMarker))
        m_client->waitForFinished(kRefusalTimeoutMs);
    output += QString::fromUtf8(m_client->readAll());
    if (log)
        *log = output;
    return !output.contains(kReadyMarker) && m_client->state() == QProcess::NotRunning;
}

QString OpenVpnNamespaceLab::serverOutput()
{
    if (!m_server)
        return {};
    m_server->waitForReadyRead(100);
    return QString::fromUtf8(m_server->readAll());
}

bool OpenVpnNamespaceLab::pingThroughTunnel()
{
    ky::test::TestProcess process;
    process.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), m_clientNs,
                                         QStringLiteral("ping"), QStringLiteral("-c"), QStringLiteral("1"),
                                         QStringLiteral("-W"), QStringLiteral("3"), tunnelServerAddress()});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
