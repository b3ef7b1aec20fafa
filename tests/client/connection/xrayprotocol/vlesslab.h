#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/enginedocument/engineconfig.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/https/testcertificateauthority.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/sourcepath.h"

// A UDP echo in a namespace: every datagram goes back to its sender, whose
// address is kept, so a test tells one that came through a tunnel from one
// that came straight. Its thread ends with it.
class NamespaceUdpEcho
{
public:
    NamespaceUdpEcho() = default;
    ~NamespaceUdpEcho()
    {
        if (m_thread.joinable()) {
            const char stop = 0;
            (void)!::write(m_stop[1], &stop, 1);
            m_thread.join();
        }
        for (const int fd : { m_fd, m_stop[0], m_stop[1] }) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    NamespaceUdpEcho(const NamespaceUdpEcho &) = delete;
    NamespaceUdpEcho &operator=(const NamespaceUdpEcho &) = delete;

    // Empty once it answers at the address and port, else why not.
    QString start(const QString &nameSpace, const QString &address, quint16 port)
    {
        if (::pipe2(m_stop, O_CLOEXEC) != 0)
            return QStringLiteral("no pipe for the UDP echo");
        bool bound = false;
        TestNetworkNamespace::runIn(nameSpace, [&] {
            m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in local {};
            local.sin_family = AF_INET;
            local.sin_port = htons(port);
            ::inet_pton(AF_INET, address.toLatin1().constData(), &local.sin_addr);
            bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0;
        });
        if (!bound)
            return QStringLiteral("the UDP echo cannot listen at %1:%2").arg(address).arg(port);
        m_thread = std::thread([this] { serve(); });
        return {};
    }

    // The senders' addresses so far, oldest first.
    QStringList peers() const
    {
        std::lock_guard lock(m_mutex);
        return m_peers;
    }

private:
    void serve()
    {
        char datagram[65536];
        for (;;) {
            pollfd waits[2] = { { m_fd, POLLIN, 0 }, { m_stop[0], POLLIN, 0 } };
            if (::poll(waits, 2, -1) < 0 && errno != EINTR)
                return;
            if (waits[1].revents != 0)
                return;
            if ((waits[0].revents & POLLIN) == 0)
                continue;
            sockaddr_in from {};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, datagram, sizeof datagram, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr *>(&from), &fromLength);
            if (n < 0)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            {
                std::lock_guard lock(m_mutex);
                m_peers << QString::fromLatin1(text);
            }
            ::sendto(m_fd, datagram, size_t(n), 0, reinterpret_cast<sockaddr *>(&from), fromLength);
        }
    }

    int m_fd = -1;
    int m_stop[2] = { -1, -1 };
    mutable std::mutex m_mutex;
    QStringList m_peers;
    std::thread m_thread;
};

// A TCP service in a namespace that answers each request and closes at
// once, so its client reads until the peer closed: how soon that close
// reaches the client is what it measures. It listens on each address it is
// given; its thread ends with it.
class NamespaceTcpCloser
{
public:
    static inline const QByteArray kAnswer = QByteArrayLiteral("answered, closing\n");

    NamespaceTcpCloser() = default;
    ~NamespaceTcpCloser()
    {
        if (m_thread.joinable()) {
            const char stop = 0;
            (void)!::write(m_stop[1], &stop, 1);
            m_thread.join();
        }
        for (const int fd : m_listeners)
            ::close(fd);
        for (const int fd : { m_stop[0], m_stop[1] }) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    NamespaceTcpCloser(const NamespaceTcpCloser &) = delete;
    NamespaceTcpCloser &operator=(const NamespaceTcpCloser &) = delete;

    // Empty once it listens at each address and the port, else why not.
    QString start(const QString &nameSpace, const QStringList &addresses, quint16 port)
    {
        if (::pipe2(m_stop, O_CLOEXEC) != 0)
            return QStringLiteral("no pipe for the TCP closer");
        bool listening = true;
        TestNetworkNamespace::runIn(nameSpace, [&] {
            for (const QString &address : addresses) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const int reuse = 1;
                ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
                sockaddr_in local {};
                local.sin_family = AF_INET;
                local.sin_port = htons(port);
                ::inet_pton(AF_INET, address.toLatin1().constData(), &local.sin_addr);
                listening = listening && fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0
                    && ::listen(fd, 64) == 0;
                if (fd >= 0)
                    m_listeners.push_back(fd);
            }
        });
        if (!listening)
            return QStringLiteral("the TCP closer cannot listen at port %1").arg(port);
        m_thread = std::thread([this] { serve(); });
        return {};
    }

private:
    void serve()
    {
        for (;;) {
            std::vector<pollfd> waits { { m_stop[0], POLLIN, 0 } };
            for (const int fd : m_listeners)
                waits.push_back({ fd, POLLIN, 0 });
            if (::poll(waits.data(), nfds_t(waits.size()), -1) < 0 && errno != EINTR)
                return;
            if (waits[0].revents != 0)
                return;
            for (size_t i = 1; i < waits.size(); ++i) {
                if ((waits[i].revents & POLLIN) == 0)
                    continue;
                const int client = ::accept4(waits[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                // A hang guard only: a request comes in the first segment.
                const timeval guard { 5, 0 };
                ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
                char request[512];
                if (::recv(client, request, sizeof request, 0) > 0)
                    (void)!::send(client, kAnswer.constData(), size_t(kAnswer.size()), MSG_NOSIGNAL);
                ::close(client);
            }
        }
    }

    std::vector<int> m_listeners;
    int m_stop[2] = { -1, -1 };
    std::thread m_thread;
};

// What an end-to-end run of the Xray road needs beyond the end-to-end
// network: in its server namespace, Debian's v2ray as a VLESS server over
// TCP+TLS, WebSocket+TLS, HTTP/2+TLS, mKCP and QUIC on the tunnel peer's address
// (certificates of a test CA of its own, which the client's core trusts
// through the service's environment), a plain web server on two addresses
// outside every private range, which logs the peer of every request, a UDP
// echo on the first of them, which keeps the peer of every datagram, and a
// TCP service on both that answers and closes. The VLESS server closes a
// connection as soon as its destination did, as the client's engine does;
// its connections leave from its own address, so the web log
// tells a request that came through the tunnel from one that came straight
// from the client. The public resolvers the routing policy names answer
// inside the server namespace, with the run's names. Every process goes by
// its pid with the lab.
class VlessLab
{
public:
    // The transports of the stored servers, as their share links name them.
    enum class Transport { Tcp, WebSocket, Http2, Kcp, Quic };

    static constexpr quint16 kTcpTlsPort = 443;
    static constexpr quint16 kWebSocketTlsPort = 8443;
    static constexpr quint16 kHttp2TlsPort = 8444;
    // UDP, both.
    static constexpr quint16 kKcpPort = 8445;
    static constexpr quint16 kQuicPort = 8446;
    // The HTTP/2 server sits beyond the client's gateway, as servers do: a
    // core socket that is not routed past the tunnel goes into it there,
    // where on the client's own link it would not.
    static inline const QString kRoutedPeerAddress = QStringLiteral("198.18.2.10");
    static constexpr quint16 kUdpEchoPort = 7;
    // The TCP closer, on both web addresses.
    static constexpr quint16 kCloserPort = 7001;
    static inline const QString kHttp2Path = QStringLiteral("/h2");
    static inline const QString kServerName = QStringLiteral("vless.e2e.test");
    static inline const QString kUserId = QStringLiteral("5783a3e7-e373-51cd-8642-c83782b807c5");
    static inline const QString kSiteAddress = QStringLiteral("198.18.0.80");
    static inline const QString kOtherSiteAddress = QStringLiteral("198.18.1.80");
    static constexpr int kWaitMs = 20000;
    // The resolvers of the application's routing policy.
    static inline const QStringList kPublicResolvers { QStringLiteral("1.1.1.1"), QStringLiteral("9.9.9.9") };

    explicit VlessLab(EndToEndNetwork &network) : m_network(network) {}
    ~VlessLab()
    {
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
            EndToEndNetwork::stopByPid(**it);
    }

    // Empty once every server answers, else why not. `names` are the names
    // the public resolvers give the network's server address.
    QString start(const QStringList &names)
    {
        if (!QFile::exists(engine()))
            return QStringLiteral("Debian's v2ray is not installed");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        QString error = m_ca.create();
        if (error.isEmpty())
            m_certificate = m_ca.issue(QStringLiteral("vless"), { kServerName }, { EndToEndNetwork::kPeerAddress }, &error);
        if (!error.isEmpty())
            return error;
        for (const QString &address :
             { kSiteAddress, kOtherSiteAddress, kRoutedPeerAddress, kPublicResolvers.at(0), kPublicResolvers.at(1) }) {
            if (QString failed = m_network.addServerAddress(address + QStringLiteral("/32")); !failed.isEmpty())
                return failed;
        }
        if (QString failed = startWeb(); !failed.isEmpty())
            return failed;
        if (QString failed = m_udpEcho.start(m_network.serverNamespace(), kSiteAddress, kUdpEchoPort); !failed.isEmpty())
            return failed;
        if (QString failed = m_closer.start(m_network.serverNamespace(), { kSiteAddress, kOtherSiteAddress }, kCloserPort);
            !failed.isEmpty())
            return failed;
        QStringList resolver { "--keep-in-foreground", "--no-resolv", "--no-hosts", "--conf-file=/dev/null", "--user=root",
                               "--port=53", "--bind-interfaces", "--pid-file=" + m_dir.filePath("resolver.pid"),
                               // Long enough for the core's resolver to keep the answers.
                               "--local-ttl=600",
                               // As public resolvers answer a name no resolver holds.
                               "--address=/invalid/" };
        for (const QString &address : kPublicResolvers)
            resolver << "--listen-address=" + address;
        for (const QString &name : names)
            resolver << QStringLiteral("--address=/%1/%2").arg(name, EndToEndNetwork::kServerAddress);
        if (QString failed = startInServer(QStandardPaths::findExecutable("dnsmasq", { "/usr/sbin", "/sbin", "/usr/bin" }),
                                           resolver, {});
            !failed.isEmpty())
            return failed;
        return startVlessServer();
    }

    QString caFile() const { return m_ca.certificateFile(); }
    // The driver's "xray-options": the probe's options and the routing rules.
    static QJsonObject xrayOptions(QJsonObject probeOptions)
    {
        probeOptions.insert("rulesFile", sourceFilePath("client/connection/xray/ky-routing-rules.json"));
        return probeOptions;
    }
    QString bigFilePath() const { return QStringLiteral("/big"); }
    // The addresses the UDP echo answered so far.
    QStringList udpEchoPeers() const { return m_udpEcho.peers(); }

    // The web server's requests so far, "peer address uri" each.
    QStringList webRequests() const
    {
        QFile log(m_dir.filePath(QStringLiteral("web/requests.log")));
        QStringList lines;
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : log.readAll().split('\n')) {
                if (!line.isEmpty())
                    lines << QString::fromUtf8(line);
            }
        }
        return lines;
    }

    // The peer the web server saw for the first request of the path after
    // `from` lines; empty when there is none yet.
    QString peerOf(const QString &path, qsizetype from) const
    {
        for (const QString &line : webRequests().mid(from)) {
            if (line.section(u' ', 1, 1) == path)
                return line.section(u' ', 0, 0);
        }
        return {};
    }

    // The stored server's client document, as an import keeps it.
    static QJsonObject clientDocument(const QJsonObject &inbound, bool webSocket, const QString &security = "tls")
    {
        return clientDocument(inbound, webSocket ? Transport::WebSocket : Transport::Tcp, security);
    }
    static QJsonObject clientDocument(const QJsonObject &inbound, Transport transport, const QString &security = "tls")
    {
        static const char *const networks[] = { "tcp", "ws", "http", "kcp", "quic" };
        // mKCP goes without TLS, as its servers mostly do; QUIC has TLS within.
        const QString streamSecurity = transport == Transport::Kcp ? QStringLiteral("none") : security;
        QJsonObject stream { { "network", networks[int(transport)] }, { "security", streamSecurity } };
        QJsonObject tls { { "serverName", kServerName }, { "fingerprint", "chrome" } };
        // An HTTP/2 link names its ALPN, host and path.
        if (transport == Transport::Http2) {
            tls.insert("alpn", QJsonArray { "h2" });
            stream.insert("httpSettings", QJsonObject { { "path", kHttp2Path }, { "host", QJsonArray { kServerName } } });
        }
        if (streamSecurity == QLatin1String("tls"))
            stream.insert("tlsSettings", tls);
        if (transport == Transport::Kcp)
            stream.insert("kcpSettings", QJsonObject { { "header", QJsonObject { { "type", "none" } } } });
        if (transport == Transport::Quic)
            stream.insert("quicSettings",
                          QJsonObject { { "security", "none" }, { "header", QJsonObject { { "type", "none" } } } });
        if (security == QLatin1String("reality"))
            stream.insert("realitySettings", QJsonObject { { "serverName", kServerName },
                                                           { "publicKey", "Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw" },
                                                           { "shortId", "6ba85179e30d4fc2" } });
        if (transport == Transport::WebSocket)
            stream.insert("wsSettings", QJsonObject { { "path", "/tunnel" }, { "host", kServerName } });
        const quint16 ports[] = { kTcpTlsPort, kWebSocketTlsPort, kHttp2TlsPort, kKcpPort, kQuicPort };
        const QJsonObject user { { "id", kUserId }, { "encryption", "none" } };
        const QJsonObject vless {
            { "tag", "proxy" },
            { "protocol", "vless" },
            { "settings", QJsonObject { { "vnext", QJsonArray { QJsonObject {
                                            { "address", serverAddress(transport) },
                                            { "port", ports[int(transport)] },
                                            { "users", QJsonArray { user } } } } } } },
            { "streamSettings", stream }
        };
        return { { "log", QJsonObject { { "loglevel", "warning" } } },
                 { "inbounds", QJsonArray { inbound } },
                 { "outbounds", QJsonArray { vless, QJsonObject { { "protocol", "freedom" }, { "tag", "direct" } } } } };
    }

    // Where the VLESS server of the transport listens.
    static QString serverAddress(Transport transport)
    {
        return transport == Transport::Http2 ? kRoutedPeerAddress : EndToEndNetwork::kPeerAddress;
    }

    // The stored server record; the resolvers lie outside every network here,
    // so only the tunnel reaches them.
    static QJsonObject serverRecord(const QJsonObject &document, const QString &hostName = EndToEndNetwork::kPeerAddress)
    {
        const QJsonObject container {
            { "container", "corvel-xray" },
            { "xray", QJsonObject { { "last_config", QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)) } } }
        };
        return { { "hostName", hostName },
                 { "description", "VLESS end to end" },
                 { "dns1", "198.51.100.53" },
                 { "dns2", "198.51.100.54" },
                 { "containers", QJsonArray { container } },
                 { "defaultContainer", "corvel-xray" } };
    }

    // One A query for the name, sent from the client namespace to the
    // resolver: whether an answer came within waitMs that holds the address.
    static bool resolvesInClient(const QString &clientNamespace, const QString &resolver, const QString &name,
                                 const QString &expected, int waitMs)
    {
        QByteArray query = QByteArray::fromHex("4b5901000001000000000000");
        for (const QString &label : name.split(u'.'))
            query += char(label.size()) + label.toLatin1();
        query += QByteArray::fromHex("0000010001");
        in_addr wanted {};
        ::inet_pton(AF_INET, expected.toLatin1().constData(), &wanted);
        const QByteArray wantedBytes(reinterpret_cast<const char *>(&wanted), sizeof wanted);
        bool answered = false;
        TestNetworkNamespace::runIn(clientNamespace, [&] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            sockaddr_in target {};
            target.sin_family = AF_INET;
            target.sin_port = htons(53);
            ::inet_pton(AF_INET, resolver.toLatin1().constData(), &target.sin_addr);
            QDeadlineTimer deadline(waitMs);
            QByteArray reply(512, '\0');
            // Asked again every second: the first datagram may meet a flow still being set up.
            while (!answered && !deadline.hasExpired()) {
                ::sendto(fd, query.constData(), size_t(query.size()), 0, reinterpret_cast<sockaddr *>(&target), sizeof target);
                pollfd wait { fd, POLLIN, 0 };
                if (::poll(&wait, 1, int(std::min<qint64>(1000, deadline.remainingTime()))) != 1)
                    continue;
                const ssize_t got = ::recv(fd, reply.data(), size_t(reply.size()), 0);
                // Same id, no error, and the address after the question.
                answered = got > query.size() && reply.left(2) == query.left(2) && (quint8(reply[3]) & 0x0f) == 0
                    && reply.left(got).indexOf(wantedBytes, query.size()) > 0;
            }
            ::close(fd);
        });
        return answered;
    }

    static QString engine() { return QStringLiteral("/usr/bin/v2ray"); }

    // The VLESS server goes away as a server does: its address stays, so
    // connects to it are refused.
    void stopVlessServer()
    {
        for (auto it = m_processes.begin(); it != m_processes.end(); ++it) {
            if (it->get() != m_vlessServer)
                continue;
            EndToEndNetwork::stopByPid(**it);
            m_processes.erase(it);
            break;
        }
        m_vlessServer = nullptr;
    }
    // Empty once the VLESS server serves again, else why not.
    QString restartVlessServer() { return m_vlessServer ? QString() : startVlessServer(); }
    // From its next start, the VLESS server runs on v2ray's own timers
    // instead of the client's, or back.
    void setServerOnEngineDefaults(bool defaults) { m_serverOnEngineDefaults = defaults; }

private:
    QString startWeb()
    {
        const QString prefix = m_dir.filePath(QStringLiteral("web"));
        if (!QDir().mkpath(prefix + QStringLiteral("/tmp")) || !QDir().mkpath(prefix + QStringLiteral("/logs")))
            return QStringLiteral("cannot make the web server's folder");
        // A body large enough for a throughput figure.
        QFile big(prefix + QStringLiteral("/big"));
        if (!big.open(QIODevice::WriteOnly) || !big.resize(qint64(64) << 20))
            return QStringLiteral("cannot make the large body");
        big.close();
        const QString configuration = QStringLiteral(
            "daemon off; master_process off; user root; pid %1/nginx.pid; error_log stderr warn;\n"
            "events { worker_connections 512; }\n"
            "http { client_body_temp_path %1/tmp; proxy_temp_path %1/tmp; fastcgi_temp_path %1/tmp;\n"
            "  uwsgi_temp_path %1/tmp; scgi_temp_path %1/tmp; sendfile on;\n"
            "  log_format peers '$remote_addr $uri';\n"
            "  access_log %1/requests.log peers;\n"
            "  server { listen %2:80; listen %3:80; default_type text/plain; root %1;\n"
            "    location = /big { }\n"
            "    location / { return 200 \"ok\\n\"; }\n"
            "  }\n"
            "}\n")
            .arg(prefix, kSiteAddress, kOtherSiteAddress);
        QFile file(prefix + QStringLiteral("/nginx.conf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(configuration.toUtf8()) < 0)
            return QStringLiteral("cannot write the web server's configuration");
        file.close();
        return startInServer(QStandardPaths::findExecutable("nginx", { "/usr/sbin", "/sbin", "/usr/bin" }),
                             { "-p", prefix, "-c", prefix + "/nginx.conf", "-e", "stderr" }, {});
    }

    QString startVlessServer()
    {
        const QJsonObject tls { { "certificates", QJsonArray { QJsonObject { { "certificateFile", m_certificate.certificateFile },
                                                                            { "keyFile", m_certificate.keyFile } } } } };
        const QJsonObject clients { { "clients", QJsonArray { QJsonObject { { "id", kUserId } } } }, { "decryption", "none" } };
        const QJsonObject config {
            { "log", QJsonObject { { "loglevel", "warning" } } },
            { "inbounds", QJsonArray {
                  QJsonObject { { "listen", EndToEndNetwork::kPeerAddress }, { "port", kTcpTlsPort }, { "protocol", "vless" },
                                { "settings", clients },
                                { "streamSettings", QJsonObject { { "network", "tcp" }, { "security", "tls" }, { "tlsSettings", tls } } } },
                  QJsonObject { { "listen", EndToEndNetwork::kPeerAddress }, { "port", kWebSocketTlsPort }, { "protocol", "vless" },
                                { "settings", clients },
                                { "streamSettings", QJsonObject { { "network", "ws" }, { "security", "tls" }, { "tlsSettings", tls },
                                                                  { "wsSettings", QJsonObject { { "path", "/tunnel" } } } } } },
                  QJsonObject { { "listen", kRoutedPeerAddress }, { "port", kHttp2TlsPort }, { "protocol", "vless" },
                                { "settings", clients },
                                { "streamSettings", QJsonObject { { "network", "http" }, { "security", "tls" }, { "tlsSettings", tls },
                                                                  { "httpSettings", QJsonObject { { "path", kHttp2Path },
                                                                                                  { "host", QJsonArray { kServerName } } } } } } },
                  QJsonObject { { "listen", EndToEndNetwork::kPeerAddress }, { "port", kKcpPort }, { "protocol", "vless" },
                                { "settings", clients },
                                { "streamSettings", QJsonObject { { "network", "kcp" }, { "security", "none" },
                                                                  { "kcpSettings", QJsonObject { { "header", QJsonObject { { "type", "none" } } } } } } } },
                  QJsonObject { { "listen", EndToEndNetwork::kPeerAddress }, { "port", kQuicPort }, { "protocol", "vless" },
                                { "settings", clients },
                                { "streamSettings", QJsonObject { { "network", "quic" }, { "security", "tls" }, { "tlsSettings", tls },
                                                                  { "quicSettings", QJsonObject { { "security", "none" },
                                                                                                  { "header", QJsonObject { { "type", "none" } } } } } } } } } },
            { "outbounds", QJsonArray {
                  QJsonObject { { "tag", "out" }, { "protocol", "freedom" }, { "sendThrough", EndToEndNetwork::kPeerAddress } } } }
        };
        QJsonObject document = config;
        if (!m_serverOnEngineDefaults)
            document.insert("policy", corvel::enginePolicy());
        const QString path = m_dir.filePath(QStringLiteral("vless-server.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(document).toJson()) < 0)
            return QStringLiteral("cannot write the VLESS server's configuration");
        file.close();
        QString failed = startInServer(engine(), { "-config", path }, " started");
        m_vlessServer = m_processes.back().get();
        return failed;
    }

    // Started in the server namespace; with a readiness text, ready once it
    // was printed.
    QString startInServer(const QString &program, const QStringList &arguments, const QByteArray &readiness)
    {
        auto process = std::make_unique<ky::test::TestProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStandardPaths::findExecutable("ip", { "/usr/sbin", "/sbin", "/usr/bin" }),
                       QStringList { "netns", "exec", m_network.serverNamespace(), program } + arguments);
        QProcess *started = process.get();
        m_processes.push_back(std::move(process));
        if (!started->waitForStarted(kWaitMs))
            return QStringLiteral("%1 did not start").arg(program);
        QByteArray output;
        QDeadlineTimer deadline(readiness.isEmpty() ? 300 : kWaitMs);
        while (!deadline.hasExpired() && started->state() == QProcess::Running) {
            started->waitForReadyRead(50);
            output += started->readAll();
            if (!readiness.isEmpty() && output.contains(readiness))
                return {};
        }
        if (started->state() != QProcess::Running)
            return QStringLiteral("%1 ended: %2").arg(program, QString::fromUtf8(output.right(400)));
        return readiness.isEmpty() ? QString() : QStringLiteral("%1 did not get ready").arg(program);
    }

    EndToEndNetwork &m_network;
    TestCertificateAuthority m_ca;
    TestCertificateAuthority::Issued m_certificate;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcess *m_vlessServer = nullptr;
    bool m_serverOnEngineDefaults = false;
    NamespaceUdpEcho m_udpEcho;
    NamespaceTcpCloser m_closer;
};

// The Xray road end to end: the lab in an end-to-end network of its own and
// a test installation whose service and driver run in the client namespace,
// with tun2socks beside the service and the lab's CA trusted by the core.
struct VlessEndToEndRig
{
    EndToEndNetwork network;
    VlessLab lab { network };
    ServiceInstallation installation;

    // Empty once the network, the lab and the installation stand, else why
    // not; `names` are those the reachability check asks for.
    QString start(const QStringList &names, const QString &tun2socks)
    {
        if (QString error = network.start(names); !error.isEmpty())
            return error;
        if (QString error = lab.start(names); !error.isEmpty())
            return error;
        if (!installation.create() || !installation.addProgram(tun2socks, QStringLiteral("tun2socks")))
            return QStringLiteral("cannot fill the test installation folder");
        installation.launcher = network.clientLauncher();
        installation.extraEnvironment.insert("KY_INTERFACE_DNS_DIR", dnsFolder());
        // The core trusts the VLESS server's test CA as it trusts the system's.
        installation.extraEnvironment.insert("SSL_CERT_FILE", lab.caFile());
        if (!QDir().mkpath(dnsFolder()))
            return QStringLiteral("cannot make the resolvers' store");
        return {};
    }

    QString recordsFolder() const { return installation.root.filePath(QStringLiteral("records")); }
    // Where the service keeps the resolvers it set on links.
    QString dnsFolder() const { return installation.root.filePath(QStringLiteral("interface-dns")); }
    // A child of this installation's service whose command line begins so; 0 when none.
    qint64 serviceChild(const QByteArray &commandLine) const
    {
        const QString service = installation.servicePath();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile arguments(QStringLiteral("/proc/%1/cmdline").arg(entry));
            QFile status(QStringLiteral("/proc/%1/status").arg(entry));
            if (!arguments.open(QIODevice::ReadOnly) || !arguments.readAll().startsWith(commandLine)
                || !status.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("PPid:")
                    && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(line.mid(5).trimmed()))) == service)
                    return entry.toLongLong();
            }
        }
        return 0;
    }

    // The proxy engine the service runs, reading its document on standard input.
    qint64 runningEngine() const { return serviceChild(QByteArray("/usr/bin/v2ray\0-config\0stdin:\0", 30)); }
    qint64 runningTun2Socks() const { return serviceChild((installation.folder + QStringLiteral("/tun2socks")).toUtf8() + '\0'); }

    // The document that engine reads on its standard input; empty when none runs.
    QJsonObject runningEngineDocument() const
    {
        const qint64 engine = runningEngine();
        QFile input(QStringLiteral("/proc/%1/fd/0").arg(engine));
        if (engine == 0 || !input.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(input.readAll()).object();
    }

    // What an open driver is given first (EndToEndRun::begin): the service,
    // the options and the server, then the extra commands.
    // With manualLiveness the liveness watch judges on the driver's
    // liveness-tick only.
    QStringList driverCommands(const QStringList &names, const QJsonObject &server, const QStringList &extra = {},
                               bool manualLiveness = false) const
    {
        QJsonObject options = VlessLab::xrayOptions(network.probeOptions(names, recordsFolder()));
        if (manualLiveness)
            options.insert("manualLiveness", true);
        return QStringList { QStringLiteral("connect"), "xray-options " + base64Json(options), "server-add " + base64Json(server) }
            + extra;
    }
};
