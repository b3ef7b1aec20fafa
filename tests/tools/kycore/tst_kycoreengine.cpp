/*
 * Configures, starts and stops the proxy library through its C functions, with the real engine
 * behind it, and judges the result by traffic, by /proc and by the texts returned. A test builds a
 * client document in JSON, hands it to configure, calls start, and then either fetches a page
 * through the SOCKS port or expects a refusal and no engine. initTestCase prepares the
 * certificates, the HTTP responder and the helper user, or notes why it cannot. The library's
 * state belongs to the whole process, so cleanup stops the engine after each test.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <atomic>
#include <cstdlib>
#include <linux/capability.h>
#include <mutex>
#include <pwd.h>
#include <thread>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/kycore/kycore.h"
#include "tests/service/xray/httpresponder.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/https/testcertificateauthority.h"
#include "tests/support/process/helperuser.h"
#include "tests/support/process/processrights.h"
#include "tests/support/process/testprocess.h"

namespace {

// An upper limit for a single wait, not a delay; the waits end as soon as their condition holds.
constexpr int kWaitMs = 20000;
const QString kEngine = QStringLiteral("/usr/bin/v2ray");
// Stands in the server's client list and in the client's document. VLESS knows a user by this id,
// so both sides need the same one.
const QString kUserId = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");

// Port 0 lets the kernel choose. The listener closes on return, which frees the port for the
// engine to bind.
quint16 freeTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// UDP has port numbers of its own, so a free TCP port says nothing about them. Used for mKCP and
// QUIC.
quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

// What the library handed to its log handler.
struct LogLines
{
    // Guards the list on both sides, so that a line may arrive on another thread while the test
    // counts.
    std::mutex mutex;
    QList<QByteArray> lines;
    // Static, because the library takes a plain function pointer; the object comes back as the
    // context given at registration. The text is copied, so nothing here depends on how long the
    // library keeps it. A null line counts as an empty one.
    static void collect(const char *line, void *context)
    {
        auto *self = static_cast<LogLines *>(context);
        std::lock_guard lock(self->mutex);
        self->lines << QByteArray(line ? line : "");
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return int(lines.size());
    }
};

// Takes a text the library returned; empty for success.
QString take(char *text)
{
    if (!text)
        return {};
    const QString value = QString::fromUtf8(text);
    // The memory is the library's, so it goes back through the library's own function, after the
    // text has been copied.
    corvel_xray_free(text);
    return value;
}

// A VLESS server of the same engine, run by this test on loopback.
class VlessServer
{
public:
    // A failed check leaves a test function early, so the server has to end here and not at the
    // end of the test. Waiting for it keeps QProcess from being destroyed while the process still
    // runs.
    ~VlessServer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill(); // by the pid this test started
            process.waitForFinished(kWaitMs);
        }
    }

    // `redirect`: where the server sends all it carries, else where asked.
    bool start(const QString &configPath, const QJsonObject &stream, quint16 port, const QString &redirect = {})
    {
        // A "freedom" outbound connects to wherever the client asked. With "redirect" it connects
        // to that one address instead, whatever the client asked for.
        QJsonObject freedom { { "protocol", "freedom" } };
        if (!redirect.isEmpty())
            freedom.insert("settings", QJsonObject { { "redirect", redirect } });
        // One VLESS inbound on loopback and one outbound. The log level has to let the engine's "
        // started" line through, as the loop below waits for it.
        const QJsonObject config {
            { "log", QJsonObject { { "loglevel", "warning" } } },
            { "inbounds", QJsonArray { QJsonObject { { "listen", "127.0.0.1" },
                                                     { "port", port },
                                                     { "protocol", "vless" },
                                                     { "settings", QJsonObject { { "clients", QJsonArray { QJsonObject { { "id", kUserId } } } },
                                                                                 { "decryption", "none" } } },
                                                     { "streamSettings", stream } } } },
            { "outbounds", QJsonArray { freedom } }
        };
        QFile file(configPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) <= 0)
            return false;
        // The engine opens the file by name, so the content must be flushed before it starts.
        file.close();
        // Merged, so that the awaited line is found on whichever output it appears.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kEngine, { QStringLiteral("-config"), configPath });
        if (!process.waitForStarted(kWaitMs))
            return false;
        QByteArray output;
        QDeadlineTimer deadline(kWaitMs);
        // Reads in steps of at most 100 ms, so an engine that dies early ends the loop instead of
        // using up the whole limit. The output is gathered because " started" may arrive split
        // over two reads.
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            output += process.readAll();
            if (output.contains(" started"))
                return true;
        }
        // Shows in the test log what the server said before it failed or ran out of time.
        qWarning() << output;
        return false;
    }

    ky::test::TestProcess process;
};

} // namespace

// The engine the library started: the child of this process that reads its
// configuration from standard input (the test's own VLESS servers read files).
qint64 engineProcess()
{
    // Linux lists children per thread, under the thread that started them, and the library may
    // start the engine from any thread. So the lists of all threads are read.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        // A thread may end between the listing and this point.
        if (!children.open(QIODevice::ReadOnly))
            continue;
        // An empty list still gives one empty item. Its path, "/proc//cmdline", is the kernel's
        // own command line, which does not match.
        for (const QByteArray &pid : children.readAll().simplified().split(' ')) {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(pid)));
            // The arguments in cmdline each end with a zero byte. The length is given because the
            // text would otherwise stop at the first zero: 7 for "-config", 6 for "stdin:" and one
            // zero after each make 15.
            if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().endsWith(QByteArray("-config\0stdin:\0", 15)))
                return pid.toLongLong();
        }
    }
    // No process has id 0, so the tests take it for "no engine".
    return 0;
}

// The proxy-core library with Debian's engine behind it: it carries a
// connection from its SOCKS inbound through a VLESS server over each
// transport it takes, runs the engine as the helper user with only the
// capability it needs and its configuration on standard input, and refuses a
// document the engine cannot carry, or one that names a file, before
// anything starts.
class TestKyCoreEngine : public QObject
{
    Q_OBJECT

    TestCertificateAuthority ca;
    // Its certificate and key files go into the TLS settings of the test's servers.
    TestCertificateAuthority::Issued certificate;
    QTemporaryDir work;
    HttpResponder responder;
    // The library holds its address as the handler's context, so it has to live as long as lines
    // can arrive.
    LogLines log;
    // Empty when the tests can run; else init reports this reason for each of them.
    QString unavailable;


    // The server's half of a transport. Paths and hosts must agree with clientDocument, for
    // example "/ws" for WebSocket and "/h2" for HTTP/2, or the two ends do not meet.
    QJsonObject serverStream(const QString &network, bool withTls) const
    {
        QJsonObject stream { { "network", network } };
        if (withTls) {
            stream.insert("security", "tls");
            stream.insert("tlsSettings",
                          QJsonObject { { "certificates", QJsonArray { QJsonObject { { "certificateFile", certificate.certificateFile },
                                                                                     { "keyFile", certificate.keyFile } } } } });
        }
        if (network == QLatin1String("ws"))
            stream.insert("wsSettings", QJsonObject { { "path", "/ws" } });
        if (network == QLatin1String("http"))
            stream.insert("httpSettings", QJsonObject { { "path", "/h2" }, { "host", QJsonArray { "localhost" } } });
        return stream;
    }

    // The client's document as the application keeps it.
    static QJsonObject clientDocument(const QString &network, bool withTls, quint16 serverPort, quint16 socksPort)
    {
        // The server's configuration calls HTTP/2 "http" and the client's document calls it "h2".
        // The tests pass the server's name, and it is translated here.
        QJsonObject stream { { "network", network == QLatin1String("http") ? "h2" : network } };
        if (withTls) {
            stream.insert("security", "tls");
            // The server's certificate is checked against this name, although the connection goes
            // to 127.0.0.1.
            stream.insert("tlsSettings", QJsonObject { { "serverName", "localhost" }, { "fingerprint", "chrome" } });
        }
        if (network == QLatin1String("ws"))
            stream.insert("wsSettings", QJsonObject { { "path", "/ws" }, { "host", "localhost" } });
        if (network == QLatin1String("http"))
            stream.insert("httpSettings", QJsonObject { { "path", "/h2" }, { "host", QJsonArray { "localhost" } } });
        const QJsonObject user { { "id", kUserId }, { "encryption", "none" }, { "flow", "" } };
        // The tag "ky-proxy" is what the routing rules in later tests refer to. The level "debug"
        // makes the engine talkative enough for the test that counts log lines.
        return {
            { "log", QJsonObject { { "loglevel", "debug" } } },
            { "inbounds", QJsonArray { QJsonObject { { "tag", "ky-socks" },
                                                     { "protocol", "socks" },
                                                     { "listen", "127.0.0.1" },
                                                     { "port", socksPort },
                                                     { "settings", QJsonObject { { "auth", "noauth" }, { "udp", true } } } } } },
            { "outbounds", QJsonArray { QJsonObject { { "tag", "ky-proxy" },
                                                      { "protocol", "vless" },
                                                      { "settings", QJsonObject { { "vnext", QJsonArray { QJsonObject {
                                                                       { "address", "127.0.0.1" },
                                                                       { "port", serverPort },
                                                                       { "users", QJsonArray { user } } } } } } },
                                                      { "streamSettings", stream } } } }
        };
    }

    // Fetches the responder's page through the engine's SOCKS inbound and returns whatever
    // arrived. A failed connection returns its error as text, so the caller's search for the body
    // fails and shows the cause.
    QByteArray fetchThroughSocks(quint16 socksPort)
    {
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), socksPort));
        socket.connectToHost(QHostAddress::LocalHost, responder.port());
        if (!socket.waitForConnected(kWaitMs))
            return "connect: " + socket.errorString().toUtf8();
        socket.write("GET / HTTP/1.0\r\nHost: localhost\r\n\r\n");
        QByteArray answer;
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired() && !answer.contains(HttpResponder::kBody)) {
            // Going 200 ms without data is no end while the connection stands, as the tunnel may
            // still be setting up. The loop gives up once the other side has closed.
            if (!socket.waitForReadyRead(200) && socket.state() != QAbstractSocket::ConnectedState)
                break;
            answer += socket.readAll();
        }
        return answer;
    }

private slots:
    // Notes a missing prerequisite instead of failing, and returns at the first one, since the
    // later steps are of no use without it.
    void initTestCase()
    {
        if (!QFile::exists(kEngine)) {
            unavailable = QStringLiteral("Debian's v2ray is not installed");
            return;
        }
        QString error = ca.create();
        if (error.isEmpty())
            certificate = ca.issueLoopback(&error);
        // The responder may fail while the certificates are fine; the reason then ends after the
        // colon.
        if (!error.isEmpty() || !responder.listen(QHostAddress::LocalHost)) {
            unavailable = QStringLiteral("test CA or responder: ") + error;
            return;
        }
        if (const QString missing = ky::test::ensureHelperUser(); !missing.isEmpty()) {
            unavailable = missing;
            return;
        }
        // The engine trusts the test's authority the way it trusts the system's.
        qputenv("SSL_CERT_FILE", ca.certificateFile().toLocal8Bit());
        // Set once for the whole run. The lines of all tests gather in one list, so a test
        // compares counts from before and after.
        corvel_xray_setloghandler(&LogLines::collect, &log);
    }

    void init()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
    }

    // Runs after a failed test too, so no engine is left for the next one. Stop has to succeed
    // even when nothing runs, as after the refusal tests.
    void cleanup()
    {
        QCOMPARE(take(corvel_xray_stop()), QString());
    }

    // The network is given by the server's name for it. mKCP and one TCP row go without TLS; the
    // others use the test's certificate.
    void carriesThroughAVlessServer_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<bool>("withTls");
        QTest::newRow("TCP with TLS") << "tcp" << true;
        QTest::newRow("WebSocket with TLS") << "ws" << true;
        QTest::newRow("HTTP/2 with TLS") << "http" << true;
        QTest::newRow("TCP without TLS") << "tcp" << false;
        QTest::newRow("mKCP") << "kcp" << false;
        QTest::newRow("QUIC") << "quic" << true;
    }
    void carriesThroughAVlessServer()
    {
        QFETCH(QString, network);
        QFETCH(bool, withTls);
        // mKCP and QUIC listen on UDP, so their port has to be free there. The SOCKS port is TCP
        // in every row.
        const bool udp = network == QLatin1String("kcp") || network == QLatin1String("quic");
        const quint16 serverPort = udp ? freeUdpPort() : freeTcpPort();
        const quint16 socksPort = freeTcpPort();
        VlessServer server;
        // The server must be up before the client fetches, and start() returns once it has said
        // so.
        QVERIFY(server.start(work.filePath(QStringLiteral("server.json")), serverStream(network, withTls), serverPort));

        const int linesBefore = log.count();
        const QByteArray document = QJsonDocument(clientDocument(network, withTls, serverPort, socksPort)).toJson();
        QCOMPARE(take(corvel_xray_configure(document.constData())), QString());
        QCOMPARE(take(corvel_xray_start()), QString());
        QVERIFY(engineProcess() > 0);

        // Exactly one more request at the responder shows that the answer came from there and that
        // the tunnel did not send the request twice.
        const int servedBefore = responder.requestsServed();
        const QByteArray answer = fetchThroughSocks(socksPort);
        QVERIFY2(answer.contains(HttpResponder::kBody), answer.constData());
        QCOMPARE(responder.requestsServed(), servedBefore + 1);
        QVERIFY(log.count() > linesBefore);

        // Stopped here as well as in cleanup, because the checks below are about the state after a
        // stop.
        QCOMPARE(take(corvel_xray_stop()), QString());
        QCOMPARE(engineProcess(), 0);
        // The inbound is gone with the engine.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, socksPort);
        QVERIFY(!probe.waitForConnected(2000));
    }

    void refusesBeforeAnythingStarts()
    {
        // Starts from a document that is otherwise acceptable, so that REALITY is the one reason
        // to refuse it. Nothing is dialled, so port 443 needs no listener.
        QJsonObject document = clientDocument("tcp", true, 443, freeTcpPort());
        QJsonArray outbounds = document.value("outbounds").toArray();
        QJsonObject outbound = outbounds.at(0).toObject();
        outbound.insert("streamSettings", QJsonObject { { "network", "tcp" }, { "security", "reality" } });
        // The JSON getters return copies, so the changed outbound goes back into the array, and
        // the array back into the document.
        outbounds[0] = outbound;
        document.insert("outbounds", outbounds);
        const QString refused = take(corvel_xray_configure(QJsonDocument(document).toJson().constData()));
        QVERIFY2(refused.contains(QLatin1String("REALITY")), qPrintable(refused));
        // A refused document must not leave an earlier one in force: other tests have configured
        // successfully before, and start still has to find nothing.
        QCOMPARE(take(corvel_xray_start()), QStringLiteral("nothing configured"));
        QCOMPARE(engineProcess(), 0);
    }

    // The engine's outbounds dial with the service's mark, past the tunnel:
    // one that leads anywhere but to the connection's server is refused
    // before anything starts (the way around the kill switch it would be).
    void outboundsPastTheServerAreRefused_data()
    {
        // The outbound is appended after the client's own, which has index 0, so the messages
        // speak of outbounds[1].
        QTest::addColumn<QJsonObject>("outbound");
        QTest::addColumn<QString>("setting");
        QTest::newRow("freedom") << QJsonObject { { "tag", "direct" }, { "protocol", "freedom" } }
                                 << "a \"freedom\" outbound that reaches beyond the local networks (outbounds[1])";
        QTest::newRow("a resolver to an address of its own")
            << QJsonObject { { "tag", "ky-dns" }, { "protocol", "dns" }, { "settings", QJsonObject { { "address", "127.0.0.1" } } } }
            << "a DNS outbound with an address of its own (outbounds[1].settings.address)";
        // Built from the client's own outbound, so it is valid in itself and only its being a
        // second server counts. The tag is changed so that the routing rule can single it out. The
        // SOCKS port 1 is in a part that is thrown away.
        QJsonObject secondServer = clientDocument("tcp", false, 443, 1).value("outbounds").toArray().at(0).toObject();
        secondServer.insert("tag", "elsewhere");
        QTest::newRow("a second VLESS server") << secondServer << "a second VLESS server (outbounds[1])";
    }
    void outboundsPastTheServerAreRefused()
    {
        QFETCH(QJsonObject, outbound);
        QFETCH(QString, setting);
        QJsonObject document = clientDocument("tcp", false, 443, freeTcpPort());
        QJsonArray outbounds = document.value("outbounds").toArray();
        outbounds.append(outbound);
        document.insert("outbounds", outbounds);
        // Sends all traffic to the added outbound, so that it is in use and not merely present.
        document.insert("routing", QJsonObject { { "rules", QJsonArray { QJsonObject {
                                                     { "type", "field" }, { "network", "tcp,udp" },
                                                     { "outboundTag", outbound.value("tag") } } } } });
        const QString refused = take(corvel_xray_configure(QJsonDocument(document).toJson().constData()));
        // The whole message is compared, so rewording it in the library means changing the rows as
        // well.
        QCOMPARE(refused, "this build's proxy engine cannot carry " + setting);
        QCOMPARE(take(corvel_xray_start()), QStringLiteral("nothing configured"));
        QCOMPARE(engineProcess(), 0);
    }

    // What the client's resolver outbound passes on (anything but a query
    // for an address) goes through the VLESS server, never by a dial of its
    // own: the server sends what it carries to a second listener, and only
    // that one hears it.
    void theResolverOutboundDialsThroughTheServer()
    {
        // The client asks for the first listener, and the server redirects what it carries to the
        // second. Where the bytes come out tells which way they went.
        QTcpServer asked;
        QTcpServer behindTheServer;
        QVERIFY(asked.listen(QHostAddress::LocalHost) && behindTheServer.listen(QHostAddress::LocalHost));
        const quint16 serverPort = freeTcpPort();
        const quint16 socksPort = freeTcpPort();
        VlessServer server;
        QVERIFY(server.start(work.filePath(QStringLiteral("server.json")), serverStream("tcp", false), serverPort,
                             QStringLiteral("127.0.0.1:%1").arg(behindTheServer.serverPort())));
        QJsonObject document = clientDocument("tcp", false, serverPort, socksPort);
        QJsonArray outbounds = document.value("outbounds").toArray();
        // Without an address of its own the resolver outbound is accepted; with one it is refused,
        // as a row of the test above shows.
        outbounds.append(QJsonObject { { "tag", "ky-dns" }, { "protocol", "dns" } });
        document.insert("outbounds", outbounds);
        document.insert("dns", QJsonObject { { "servers", QJsonArray { "127.0.0.1" } } });
        // The first rule that matches wins, so the one for the resolver stands before the one that
        // takes all TCP and UDP. A connection to the first listener's port thus enters "ky-dns".
        document.insert("routing", QJsonObject { { "domainStrategy", "AsIs" },
                                                 { "rules", QJsonArray {
                                                       QJsonObject { { "type", "field" }, { "port", QString::number(asked.serverPort()) },
                                                                     { "network", "tcp" }, { "outboundTag", "ky-dns" } },
                                                       QJsonObject { { "type", "field" }, { "network", "tcp,udp" },
                                                                     { "outboundTag", "ky-proxy" } } } } });
        QCOMPARE(take(corvel_xray_configure(QJsonDocument(document).toJson().constData())), QString());
        QCOMPARE(take(corvel_xray_start()), QString());

        QTcpSocket client;
        client.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), socksPort));
        client.connectToHost(QHostAddress::LocalHost, asked.serverPort());
        // This shows no more than that the SOCKS inbound answered. The path beyond it is checked
        // further down.
        QVERIFY(client.waitForConnected(kWaitMs));
        // One message of DNS over TCP that is no question for an address.
        const QByteArray message("\x00\x0cnot-a-query!", 14);
        // DNS over TCP puts a two-byte length before the message: 0x000c is 12, the length of
        // "not-a-query!". Together that is 14 bytes, given explicitly because the first is zero
        // and would end the text.
        client.write(message);
        QVERIFY(client.waitForBytesWritten(kWaitMs));
        QVERIFY(behindTheServer.waitForNewConnection(kWaitMs));
        // The listener owns this socket and deletes it with itself.
        QTcpSocket *carried = behindTheServer.nextPendingConnection();
        QByteArray received;
        QDeadlineTimer deadline(kWaitMs);
        // TCP may deliver the message in pieces, so reading goes on until its full length is
        // there. The read after the loop picks up anything beyond it, and the comparison then
        // fails on surplus bytes.
        while (received.size() < message.size() && !deadline.hasExpired() && carried->waitForReadyRead(200))
            received += carried->readAll();
        received += carried->readAll();
        QCOMPARE(received, message);
        QVERIFY(!asked.hasPendingConnections());
    }

    // Never root: the engine runs as the helper user, with no capability but
    // the one that marks its sockets, gains none by any program it runs, and
    // gets its configuration on standard input, never through a file name.
    void theEngineRunsAsTheHelperUserWithOneCapability()
    {
        // Without root there is no right to change the user, so the check would have nothing to
        // look at.
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("only root hands the engine to the helper user"));
        // No server listens on port 443. The engine starts all the same, as it dials when there is
        // traffic to carry.
        const QByteArray document = QJsonDocument(clientDocument("tcp", false, 443, freeTcpPort())).toJson();
        QCOMPARE(take(corvel_xray_configure(document.constData())), QString());
        QCOMPARE(take(corvel_xray_start()), QString());
        const qint64 engine = engineProcess();
        QVERIFY(engine > 0);
        const ky::test::ProcessRights rights = ky::test::ProcessRights::ofProcess(engine);
        QVERIFY(rights.valid);
        const passwd *helper = ::getpwnam(corvel::kHelperUserName);
        QVERIFY(helper);
        // Linux keeps four user ids per process: real, effective, saved and file system. All must
        // be the helper's, since a saved id of root would allow a way back.
        QCOMPARE(rights.uids, (QList<qint64> { helper->pw_uid, helper->pw_uid, helper->pw_uid, helper->pw_uid }));
        // CAP_NET_ADMIN is the right needed to set a socket's mark. It is capability 12, so in the
        // hexadecimal numbers of the failure message it appears as 1000.
        QVERIFY2(rights.onlyCapabilities(corvel::capabilityOf(CAP_NET_ADMIN)),
                 qPrintable(QStringLiteral("inheritable %1, permitted %2, effective %3, bounding %4, ambient %5")
                                    .arg(rights.inheritable, 0, 16).arg(rights.permitted, 0, 16).arg(rights.effective, 0, 16)
                                    .arg(rights.bounding, 0, 16).arg(rights.ambient, 0, 16)));
        QVERIFY(rights.noNewPrivileges);
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(engine));
        QVERIFY(commandLine.open(QIODevice::ReadOnly));
        // 14 characters of path, 7 of "-config", 6 of "stdin:" and three closing zeros make 30.
        // Comparing the whole line shows that no further argument, such as a file name, was
        // passed.
        QCOMPARE(commandLine.readAll(), QByteArray("/usr/bin/v2ray\0-config\0stdin:\0", 30));
    }

    // A file named where the engine reads lists is refused before the
    // engine starts: a file only root may read is neither opened nor read.
    void aFileNamedInTheDocumentIsNeverOpened_data()
    {
        // The part before the first dash says where in the document the text goes, the rest is the
        // key there. %1 in the text becomes the path of the file.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("text");
        QTest::newRow("DNS domains") << "dns-domains" << "ext:%1:x";
        QTest::newRow("DNS expected addresses") << "dns-expectIPs" << "ext:%1:x";
        QTest::newRow("hosts") << "dns-hosts" << "ext:%1:x";
        QTest::newRow("routing domains") << "routing-domain" << "ext-domain:%1:x";
        QTest::newRow("routing addresses") << "routing-ip" << "ext-ip:%1:x";
        QTest::newRow("routing sources") << "routing-source" << "geoip:%1";
    }
    void aFileNamedInTheDocumentIsNeverOpened()
    {
        QFETCH(QString, section);
        QFETCH(QString, text);
        const QString secret = work.filePath(QStringLiteral("root-only"));
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("secret\n");
        file.close();
        QVERIFY(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
        // The watch is set after the test has written and closed the file, so its own access is
        // not counted. It is non-blocking, so that the read at the end returns at once when there
        // is nothing to report.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0 && ::inotify_add_watch(watch, secret.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS) >= 0);

        // The engine looks in its asset folder: the path climbs out of it.
        const QString named = text.arg(QStringLiteral("../../../../../../../..") + secret);
        QJsonObject document = clientDocument("tcp", false, 443, freeTcpPort());
        // Takes what follows the first dash: "dns-expectIPs" gives "expectIPs", and "routing-ip"
        // gives "ip".
        const QString kind = section.section(u'-', 1);
        if (section.startsWith("dns-")) {
            const QJsonObject server { { "address", "1.1.1.1" }, { kind, QJsonArray { named } } };
            // Under "hosts" the text is a key with an address as its value; the other DNS settings
            // are lists that belong to a server.
            document.insert("dns", kind == "hosts" ? QJsonObject { { "servers", QJsonArray { "1.1.1.1" } },
                                                                  { "hosts", QJsonObject { { named, "10.1.1.1" } } } }
                                                   : QJsonObject { { "servers", QJsonArray { server } } });
        } else {
            document.insert("routing", QJsonObject { { "rules", QJsonArray { QJsonObject {
                                                         { "type", "field" }, { kind, QJsonArray { named } },
                                                         { "outboundTag", "ky-proxy" } } } } });
        }
        const QString refused = take(corvel_xray_configure(QJsonDocument(document).toJson().constData()));
        QVERIFY2(refused.contains(QLatin1String("a file or list named in")), qPrintable(refused));
        QCOMPARE(take(corvel_xray_start()), QStringLiteral("nothing configured"));
        QCOMPARE(engineProcess(), 0);
        alignas(inotify_event) char events[1024];
        // With no event waiting, a non-blocking read returns -1. Had the file been opened or read,
        // it would return the size of the event.
        QCOMPARE(::read(watch, events, sizeof events), ssize_t(-1));
        ::close(watch);
    }

    // The engine lives as long as the core, whichever thread asked for it:
    // one started from a thread that has ended still carries.
    void theEngineOutlivesTheThreadThatStartedIt()
    {
        const quint16 serverPort = freeTcpPort();
        const quint16 socksPort = freeTcpPort();
        VlessServer server;
        QVERIFY(server.start(work.filePath(QStringLiteral("server.json")), serverStream("tcp", false), serverPort));
        const QByteArray document = QJsonDocument(clientDocument("tcp", false, serverPort, socksPort)).toJson();
        QCOMPARE(take(corvel_xray_configure(document.constData())), QString());
        // Starts with a text that is no success, so the empty answer checked below must come from
        // the library.
        QString started = QStringLiteral("no answer");
        std::thread starter([&started] { started = take(corvel_xray_start()); });
        // A parent-death signal on Linux follows the thread that started the child, not the whole
        // process. An engine tied to this thread in that way would be gone after the join, and the
        // fetch would fail.
        starter.join();
        QCOMPARE(started, QString());
        const QByteArray answer = fetchThroughSocks(socksPort);
        QVERIFY2(answer.contains(HttpResponder::kBody), answer.constData());
    }

    // A stop from another thread, whenever it comes while a start waits for
    // the engine's word, ends the start and leaves no engine.
    void aStopDuringTheStartEndsBoth()
    {
        const QByteArray document = QJsonDocument(clientDocument("tcp", false, 443, freeTcpPort())).toJson();
        // Repeated because the moment at which the stop meets the start differs from run to run.
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(take(corvel_xray_configure(document.constData())), QString());
            QString started;
            // Atomic because it is polled here while the other thread sets it. The text itself is
            // read only after the join.
            std::atomic<bool> answered { false };
            std::thread starter([&started, &answered] {
                started = take(corvel_xray_start());
                answered = true;
            });
            // Waits until the engine can be seen or the start has already answered. Without the
            // second condition, a start that failed at once would hold the test for the full
            // limit.
            QTRY_VERIFY_WITH_TIMEOUT(engineProcess() > 0 || answered, kWaitMs);
            QCOMPARE(take(corvel_xray_stop()), QString());
            starter.join();
            // Both outcomes are right: the start may have finished just before the stop, or have
            // been cut short by it. What must hold either way is that no engine remains.
            QVERIFY2(started.isEmpty() || started == QLatin1String("the engine was stopped before it started"),
                     qPrintable(started));
            QCOMPARE(engineProcess(), 0);
        }
    }

    // The engine refuses what it cannot load: the start says so and leaves nothing.
    void anEngineThatEndsFailsTheStart()
    {
        // Its inbound's port is taken.
        QTcpServer taken;
        // The listener stays open throughout the test, so the engine cannot bind this port as its
        // SOCKS inbound. The document itself is fine, which is why configure accepts it and the
        // start is what fails.
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        const QJsonObject document = clientDocument("tcp", false, 443, taken.serverPort());
        QCOMPARE(take(corvel_xray_configure(QJsonDocument(document).toJson().constData())), QString());
        const QString failed = take(corvel_xray_start());
        QVERIFY2(failed.startsWith(QLatin1String("the engine ended")), qPrintable(failed));
        QCOMPARE(engineProcess(), 0);
    }
};

// Provides an application object without a display, enough for the sockets and processes used
// here.
QTEST_GUILESS_MAIN(TestKyCoreEngine)
#include "tst_kycoreengine.moc"
