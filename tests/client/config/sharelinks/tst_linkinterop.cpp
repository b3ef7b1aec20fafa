/*
 * Tries configs made from share links on a real v2ray and, in one test, against a real ss-server.
 * The first test just asks v2ray whether it accepts each config. The other two start a server on
 * loopback, parse a link that points to it, and let checkClientCarriesTraffic send HTTP requests
 * through the client's SOCKS inbound to a HelloServer. initTestCase has to run first, since it
 * finds the v2ray program that the tests start, and the config files share one temporary
 * directory.
 */
#include <QTest>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

#include "client/config/sharelinks/inboundauth.h"
#include "client/config/sharelinks/sslinkparser.h"
#include "client/config/sharelinks/trojanlinkparser.h"
#include "client/config/sharelinks/vlesslinkparser.h"
#include "client/config/sharelinks/vmesslinkparser.h"
#include "client/config/sharelinks/vmessurilinkparser.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

// Used both in the links and in the vless server's client list; the server lets the client in only
// if the two match.
const QString kUuid = QStringLiteral("5783a3e7-e373-51cd-8642-c83782b807c5");

// Binds port 0, so the system picks an unused port, and closes the listener on return so that the
// program under test can bind the same number. Nothing holds the port in between, so start that
// program right away.
int freeLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A loopback HTTP server that answers every request with "hello".
class HelloServer : public QTcpServer
{
public:
    HelloServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Several connections may be waiting when the signal arrives, so this takes them until
            // nextPendingConnection returns null.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // Content-Length must stay equal to the length of the body, 5 for "hello".
                    // disconnectFromHost closes the socket after the written bytes have gone out.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
                    socket->disconnectFromHost();
                });
                // deleteLater, because the socket is still emitting its own signal at this point.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 again lets the system choose; callers read the number from serverPort().
        listen(QHostAddress::LocalHost, 0);
    }
};

// A program of the test, stopped (by its own pid) when the object goes.
class ChildProcess
{
public:
    ChildProcess(const QString &program, const QStringList &arguments)
    {
        // Puts standard error and standard output into one stream, so output() shows both; it must
        // be set before the program starts.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
    }
    // Asks the program to stop, waits up to 3 seconds, then kills it and waits again, so the
    // destructor can block for about 6 seconds. A program that has already ended, or never
    // started, is left alone.
    ~ChildProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    QString output() { return QString::fromUtf8(m_process.readAll()); }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    ky::test::TestProcess m_process;
};

// Tries to connect until something accepts, giving each try 200 ms and pausing 50 ms in between,
// and returns false after about 10 seconds. The pause runs the event loop, and a refused
// connection ends its try early.
bool waitForListener(int port)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (probe.waitForConnected(200))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// The file is flushed and closed when it goes out of scope, so it is complete before v2ray opens
// the returned path. A file of the same name is overwritten, which lets the rows of one test share
// "test.json".
QString writeConfig(const QTemporaryDir &dir, const QString &name, const QJsonObject &config)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(config).toJson());
    return path;
}

// The url-safe alphabet without padding can stand in the user info of a link with no
// percent-encoding.
QString base64Url(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

class TestLinkInterop : public QObject
{
    Q_OBJECT
private:
    // Path of the v2ray program, set by initTestCase.
    QString m_v2ray;
    // Holds the config files and removes them with the test object. The processes that read them
    // are locals of the tests and have ended by then.
    QTemporaryDir m_dir;

    // Starts v2ray with config; the process is returned once port listens.
    std::unique_ptr<ChildProcess> startV2ray(const QString &name, const QJsonObject &config, int port)
    {
        auto process = std::make_unique<ChildProcess>(
            m_v2ray, QStringList{"-config", writeConfig(m_dir, name, config)});
        // A port that does not open gives a warning with the program's output, and the process is
        // returned all the same; the caller's own checks then fail. The caller owns the process
        // and must keep the pointer, since letting it go stops v2ray.
        if (!waitForListener(port))
            qWarning().noquote() << name << "did not listen:" << process->output();
        return process;
    }

    // GET through the SOCKS inbound with the given credentials.
    QByteArray fetchThroughSocks(int socksPort, const QString &user, const QString &password, int httpPort)
    {
        // A new manager for each call, so that no open connection or remembered login from an
        // earlier call can affect the result for these credentials.
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", quint16(socksPort), user, password));
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(httpPort))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // Waiting on the spy runs the event loop, which HelloServer needs to answer, as it lives
        // in the same thread. "timeout" does not begin with "error", so a request that merely
        // hangs does not pass as a refusal.
        if (!finished.wait(15000))
            return "timeout";
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : "error: " + reply->errorString().toUtf8();
        reply->deleteLater();
        return body;
    }

    // Parsed client config, locked to a fresh port and credentials, must
    // carry a request to a loopback web server and refuse a wrong password.
    void checkClientCarriesTraffic(QJsonObject clientConfig, const QString &name)
    {
        // Has to come before startV2ray: it changes clientConfig, and the file v2ray reads must
        // hold the same port and credentials as the returned auth. The config is a copy, so the
        // caller's object stays as it was.
        const InboundAuth auth = EnsureInboundAuth(clientConfig);
        const auto client = startV2ray(name, clientConfig, auth.port);
        HelloServer web;
        const QByteArray body = fetchThroughSocks(auth.port, auth.user, auth.password, web.serverPort());
        if (body != "hello")
            qWarning().noquote() << client->output();
        QCOMPARE(body, QByteArray("hello"));
        // Same route as the request that just worked, with one more letter in the password; the
        // next line offers no credentials. A failed check here returns from this helper and not
        // from the test, so callers make it their last step.
        QVERIFY(fetchThroughSocks(auth.port, auth.user, auth.password + "x", web.serverPort()).startsWith("error"));
        QVERIFY(fetchThroughSocks(auth.port, QString(), QString(), web.serverPort()).startsWith("error"));
    }

private slots:
    void initTestCase()
    {
        m_v2ray = QStandardPaths::findExecutable(QStringLiteral("v2ray"));
        if (m_v2ray.isEmpty())
            KY_FIXTURE_UNAVAILABLE("v2ray is not installed");
        QVERIFY(m_dir.isValid());
    }

    void v2rayAcceptsGeneratedConfigs_data()
    {
        QTest::addColumn<QJsonObject>("config");
        QString name, error;
        // An empty config means that the link was not parsed. This is reported under the row's
        // tag, and the row is left out, since the lambda returns at that point.
        const auto add = [](const char *tag, const QJsonObject &config) {
            QVERIFY2(!config.isEmpty(), tag);
            QTest::newRow(tag) << config;
        };
        add("vless raw", parseVlessLink("vless://" + kUuid + "@example.com:443?encryption=none", name, error));
        add("vless ws tls", parseVlessLink("vless://" + kUuid + "@example.com:443?type=ws&path=%2Fws&host=a.example"
                                           "&security=tls&sni=a.example&alpn=http%2F1.1", name, error));
        add("vless mkcp", parseVlessLink("vless://" + kUuid + "@example.com:443?type=kcp&seed=s&headerType=srtp", name,
                                         error));
        add("trojan", parseTrojanLink("trojan://pw@example.com:443?sni=example.com#t", name, error));
        add("shadowsocks", parseSsLink("ss://YWVzLTEyOC1nY206dGVzdA@192.168.100.1:8888#Example1", name, error));
        add("vmess json", parseVmessLink("vmess://" + QString::fromLatin1(QJsonDocument(QJsonObject{
            {"v", "2"}, {"ps", "r"}, {"add", "example.com"}, {"port", "443"}, {"id", kUuid}, {"aid", "0"},
            {"net", "ws"}, {"host", "example.com"}, {"path", "/ray"}, {"tls", "tls"}}).toJson().toBase64()), name, error));
        add("vmess uri without tls", parseVmessUriLink("vmess://ws:" + kUuid + "-0@example.com:80?path=%2Fw", name,
                                                       error));
        add("vmess uri", parseVmessUriLink("vmess://kcp+tls:" + kUuid + "-0@example.com:443?seed=s&type=utp", name,
                                           error));
        // The one row that passes through EnsureInboundAuth, so v2ray also judges an inbound with
        // accounts.
        QJsonObject locked = parseVlessLink("vless://" + kUuid + "@example.com:443", name, error);
        EnsureInboundAuth(locked);
        add("socks inbound with accounts", locked);
    }
    void v2rayAcceptsGeneratedConfigs()
    {
        QFETCH(QJsonObject, config);
        ky::test::TestProcess test;
        test.setProcessChannelMode(QProcess::MergedChannels);
        // With -test v2ray loads the config and exits without serving. Exit code 0 means accepted;
        // otherwise its output becomes the failure message.
        test.start(m_v2ray, {"-test", "-config", writeConfig(m_dir, "test.json", config)});
        QVERIFY(test.waitForFinished(15000));
        QVERIFY2(test.exitCode() == 0, test.readAll().constData());
    }

    void vlessClientFromLinkReachesRealServer()
    {
        // Chosen first, because the same number goes into the server config and into the link.
        const int serverPort = freeLoopbackPort();
        // The network and the path "/tunnel" must match type=ws and path=%2Ftunnel in the link
        // below. The freedom outbound connects directly to the requested address, which is how the
        // request reaches HelloServer.
        const QJsonObject serverConfig{
            {"inbounds", QJsonArray{QJsonObject{
                             {"listen", "127.0.0.1"}, {"port", serverPort}, {"protocol", "vless"},
                             {"settings", QJsonObject{{"clients", QJsonArray{QJsonObject{{"id", kUuid}}}},
                                                      {"decryption", "none"}}},
                             {"streamSettings", QJsonObject{{"network", "ws"},
                                                            {"wsSettings", QJsonObject{{"path", "/tunnel"}}}}}}}},
            {"outbounds", QJsonArray{QJsonObject{{"protocol", "freedom"}}}}};
        // Kept in a variable to the end of the test, as the server stops when the pointer goes.
        const auto server = startV2ray("vless-server.json", serverConfig, serverPort);

        QString name, error;
        const QJsonObject client = parseVlessLink(
            "vless://" + kUuid + "@127.0.0.1:" + QString::number(serverPort) + "?type=ws&path=%2Ftunnel&encryption=none",
            name, error);
        QVERIFY2(!client.isEmpty(), qPrintable(error));
        checkClientCarriesTraffic(client, "vless-client.json");
    }

    void shadowsocksClientFromLinkReachesSsServer()
    {
        const QString ssServer = QStandardPaths::findExecutable(QStringLiteral("ss-server"));
        if (ssServer.isEmpty())
            KY_FIXTURE_UNAVAILABLE("ss-server (shadowsocks-libev) is not installed");
        const int serverPort = freeLoopbackPort();
        // The password contains both ":" and "@", the separators of a link. It gets through only
        // if the parser takes the method up to the first colon and leaves the rest of the decoded
        // user info whole.
        ChildProcess server(ssServer, {"-s", "127.0.0.1", "-p", QString::number(serverPort), "-k", "s3cr:et@pw",
                                       "-m", "aes-256-gcm"});
        QVERIFY(waitForListener(serverPort));

        QString name, error;
        const QJsonObject client = parseSsLink(
            QStringLiteral("ss://%1@127.0.0.1:%2#loop").arg(base64Url("aes-256-gcm:s3cr:et@pw")).arg(serverPort),
            name, error);
        QVERIFY2(!client.isEmpty(), qPrintable(error));
        checkClientCarriesTraffic(client, "ss-client.json");
    }
};

QTEST_GUILESS_MAIN(TestLinkInterop)
#include "tst_linkinterop.moc"
