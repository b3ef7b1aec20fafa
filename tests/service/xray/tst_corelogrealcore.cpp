/*
 * Runs two v2ray processes chained on loopback and classifies the lines they print. The client
 * takes SOCKS connections and tunnels them over VLESS to the server, which dials the target. One
 * request reaches an HttpResponder and a second goes to a closed port, so the output holds a good
 * dial and a refused one. RealCore gathers the output of a process, and the test waits for the
 * needed texts before it splits the output and compares categories.
 */
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "service/xray/corelogclassifier.h"
#include "tests/service/xray/httpresponder.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

namespace {

// Upper limit for a single wait, in milliseconds; the waits end sooner when the awaited thing
// happens.
constexpr int kWaitMs = 20000;
// The server's client list and the client's user entry must carry the same id, or the server would
// not accept the tunnel.
const QString kUserId = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");

// Distinct free ports: each is held until all are taken.
QList<quint16> freeLoopbackPorts(int count)
{
    // Shared pointers, because a QTcpServer cannot be copied into a list. The servers close when
    // the list goes out of scope, which frees the ports for the cores.
    QList<std::shared_ptr<QTcpServer>> servers;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        servers.append(std::make_shared<QTcpServer>());
        servers.last()->listen(QHostAddress::LocalHost, 0);
        ports.append(servers.last()->serverPort());
    }
    return ports;
}

// A proxy core of the same family, run on loopback with debug logging.
class RealCore
{
public:
    ~RealCore()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill(); // by the pid this test started
            process.waitForFinished(kWaitMs);
        }
    }

    // Ready once it listens on the port.
    bool start(const QString &program, const QString &configPath, const QJsonObject &config, quint16 port)
    {
        QFile file(configPath);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(config).toJson());
        // Closed before the process starts, so that the buffered JSON is in the file when v2ray
        // reads it.
        file.close();
        // Puts standard error into the same stream, so readAll() below sees a line whichever
        // channel it was written to.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, { QStringLiteral("-config"), configPath });
        return process.waitForStarted(kWaitMs) && waitForLine("listening TCP on 127.0.0.1:" + QByteArray::number(port));
    }

    // Returns at once when the text came earlier, since output keeps everything read so far.
    // Otherwise it reads until the text appears, the time is up or the process ends.
    bool waitForLine(const QByteArray &text)
    {
        QDeadlineTimer deadline(kWaitMs);
        while (!output.contains(text) && !deadline.hasExpired() && process.state() == QProcess::Running) {
            // Short slices let the loop look at the deadline and the process state again, even
            // when nothing is printed.
            process.waitForReadyRead(100);
            output += process.readAll();
        }
        // Takes what was still buffered when the loop ended, for example the last words of a
        // process that exited.
        output += process.readAll();
        return output.contains(text);
    }

    ky::test::TestProcess process;
    QByteArray output;
};

QJsonObject logDebug()
{
    return { { "loglevel", "debug" } };
}

} // namespace

// The classification of the lines a real core of the family writes: v2ray
// from Debian, a VLESS server and client on loopback, started and stopped
// here. Its lines for dialing, the VLESS request and a refused destination
// carry the texts the rules look for.
class TestCoreLogRealCore : public QObject
{
    Q_OBJECT

private slots:
    void realLinesAreClassifiedByTheTable()
    {
        const QString v2ray = QStandardPaths::findExecutable(QStringLiteral("v2ray"));
        if (v2ray.isEmpty())
            KY_FIXTURE_UNAVAILABLE("v2ray is not installed");
        // Declared before the cores, and so destroyed after them: the configuration files stay
        // while the processes run.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        HttpResponder responder;
        QVERIFY(responder.listen(QHostAddress::LocalHost));
        const QList<quint16> ports = freeLoopbackPorts(3);
        const quint16 serverPort = ports.at(0);
        const quint16 socksPort = ports.at(1);
        // Nothing is started on this port, so a dial to it is refused.
        const quint16 closedPort = ports.at(2);

        RealCore server;
        const QJsonObject serverConfig {
            { "log", logDebug() },
            { "inbounds", QJsonArray { QJsonObject {
                    { "listen", "127.0.0.1" }, { "port", serverPort }, { "protocol", "vless" },
                    { "settings", QJsonObject { { "clients", QJsonArray { QJsonObject { { "id", kUserId } } } },
                                                { "decryption", "none" } } } } } },
            { "outbounds", QJsonArray { QJsonObject { { "protocol", "freedom" } } } },
        };
        // A core that does not come up says nothing about the classifier, so it is reported as a
        // missing fixture, together with what the core printed.
        if (!server.start(v2ray, dir.filePath("server.json"), serverConfig, serverPort))
            KY_FIXTURE_UNAVAILABLE("v2ray did not start: " + QString::fromUtf8(server.output));

        RealCore client;
        const QJsonObject user { { "id", kUserId }, { "encryption", "none" } };
        const QJsonObject clientConfig {
            { "log", logDebug() },
            { "inbounds", QJsonArray { QJsonObject { { "listen", "127.0.0.1" }, { "port", socksPort },
                                                     { "protocol", "socks" },
                                                     { "settings", QJsonObject { { "auth", "noauth" } } } } } },
            { "outbounds", QJsonArray { QJsonObject {
                    { "protocol", "vless" },
                    { "settings", QJsonObject { { "vnext", QJsonArray { QJsonObject {
                            { "address", "127.0.0.1" }, { "port", serverPort },
                            { "users", QJsonArray { user } } } } } } } } } },
        };
        if (!client.start(v2ray, dir.filePath("client.json"), clientConfig, socksPort))
            KY_FIXTURE_UNAVAILABLE("v2ray did not start: " + QString::fromUtf8(client.output));

        // Both sockets go through the client's SOCKS inbound; a direct connection would leave no
        // lines in either core.
        const QNetworkProxy proxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), socksPort);
        QTcpSocket reached;
        reached.setProxy(proxy);
        reached.connectToHost(QStringLiteral("127.0.0.1"), responder.port());
        QVERIFY(reached.waitForConnected(kWaitMs));
        reached.write("GET / HTTP/1.1\r\nHost: responder\r\n\r\n");
        QByteArray answer;
        // The answer may come in pieces, so reading goes on until the body is complete, the
        // connection closes or a wait runs out.
        while (!answer.contains(HttpResponder::kBody) && reached.waitForReadyRead(kWaitMs))
            answer += reached.readAll();
        QVERIFY(answer.contains(HttpResponder::kBody));

        // Nothing listens there: the server's dial is refused.
        QTcpSocket refused;
        refused.setProxy(proxy);
        refused.connectToHost(QStringLiteral("127.0.0.1"), closedPort);
        // The result of this connect is not checked, because what counts is the line the server
        // logs. If the connect does succeed, the request gives the client something to tunnel.
        if (refused.waitForConnected(kWaitMs))
            refused.write("GET / HTTP/1.1\r\n\r\n");
        // The server makes the dial and the client opens the tunnel, so each text is awaited in
        // its own process. Without the waits the output could be split before the lines arrive.
        QVERIFY(server.waitForLine("connection refused"));
        QVERIFY(client.waitForLine("tunneling request"));

        const QList<QPair<QByteArray, QByteArray>> expectations = {
            { "dialing TCP to ", "stage_tcp_dial_started" },
            { "proxy/vless/outbound: tunneling request", "stage_vless_request_started" },
            { "connection refused", "core_connection_refused" },
        };
        // The line end in between keeps the server's last line from running into the client's
        // first.
        const QByteArrayList lines = (server.output + '\n' + client.output).split('\n');
        for (const auto &[text, category] : expectations) {
            int seen = 0;
            for (const QByteArray &line : lines) {
                if (!line.contains(text))
                    continue;
                ++seen;
                // Trimming removes a carriage return or blanks at the ends, so the classifier gets
                // the bare line.
                QCOMPARE(QByteArray(corvel::classifyCoreLogLine(line.trimmed())), category);
            }
            // If no line held the text, the loop above would compare nothing and the test would
            // pass without proof.
            QVERIFY2(seen > 0, text.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestCoreLogRealCore)
#include "tst_corelogrealcore.moc"
