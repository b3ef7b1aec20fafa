/*
 * Reads from a profile the servers OpenVPN may try, and the earliest conflict found on the way.
 * The walker feeds lines to one reader, which keeps top-level servers, top-level keys and the open
 * connection block apart, because which of them count can depend on lines still to come. A closing
 * step after the walk then chooses between top and block servers, fills in transports and judges
 * the control channel keys.
 */
#include "common/openvpn/openvpnservers.h"

#include "common/openvpn/openvpnprofilelines.h"
#include "common/vless/hostname.h"

#include <QHash>
#include <QHostAddress>
#include <QSet>

#include <optional>

namespace corvel {

namespace {

using Conflict = OpenVpnServerList::Conflict;

// A prefix test, so forms such as udp4, tcp6 and tcp-client count as well.
bool isTransportWord(const QString &text)
{
    return text.startsWith(QLatin1String("udp")) || text.startsWith(QLatin1String("tcp"));
}

// The keys of the control channel OpenVPN takes one of for a server, each
// with the line it was last written on.
using ControlChannelKeys = QHash<QString, int>;

bool isControlChannelKey(const QString &name)
{
    return name == QLatin1String("tls-auth") || name == QLatin1String("tls-crypt")
        || name == QLatin1String("tls-crypt-v2");
}

// What one open connection block holds so far: it starts from the top's
// server options, and its own lines override them in the order written.
struct OpenBlock
{
    // Empty until a "remote" of the block is accepted; a later accepted one replaces it.
    std::optional<OpenVpnServer> server;
    // Kept apart from the server because "proto" may follow "remote"; the two are joined when the
    // block ends.
    QString transport;
    ControlChannelKeys keys;
};

// Takes the lines in order through visit, then one call of finish. Before finish the top's servers
// are missing from the result and no keys have been judged; a second call would append the servers
// again.
class ServerReader
{
public:
    OpenVpnServerList result;

    bool visit(const OpenVpnProfileLine &line)
    {
        // Only an unreadable line ends the walk, as OpenVPN refuses the whole profile for it.
        // Other conflicts are noted and reading goes on.
        if (!line.readable) {
            conflict(Conflict::Unreadable, line.name, line.number);
            return false;
        }
        switch (line.kind) {
        case OpenVpnProfileLine::Kind::BlockStart:
            if (line.name == openVpnConnectionBlock) {
                result.hasConnectionBlocks = true;
                m_block.emplace();
                // Copies the top's transport as it stands here. A "proto" at the top after the
                // first block is a conflict and changes nothing.
                m_block->transport = m_topTransport;
            } else if (result.hasConnectionBlocks && isOpenVpnServerOption(line.name)) {
                conflict(Conflict::IgnoredBesideConnectionBlocks, line.name, line.number);
            } else if (isControlChannelKey(line.name)) {
                // A key given inline counts like one named by a directive.
                m_topKeys.insert(line.name, line.number);
            }
            return true;
        case OpenVpnProfileLine::Kind::BlockEnd:
            if (m_block && line.name == openVpnConnectionBlock) {
                if (m_block->server) {
                    m_block->server->transport = m_block->transport;
                    result.servers.append(*m_block->server);
                }
                // Stored even when empty or when the block gave no server, so that finish judges
                // each closed block, with the top's keys where it has none.
                m_blockKeys.append(m_block->keys);
                m_block.reset();
            }
            return true;
        case OpenVpnProfileLine::Kind::BlockLine:
            return true;
        case OpenVpnProfileLine::Kind::Directive:
            break;
        }
        // insert replaces the old value, so a key written twice keeps its later line.
        if (isControlChannelKey(line.name))
            (m_block ? m_block->keys : m_topKeys).insert(line.name, line.number);
        else if (!m_block && (line.name == QLatin1String("client") || line.name == QLatin1String("tls-client")))
            m_tlsClient = true;
        if (m_block)
            blockDirective(line);
        else
            topDirective(line);
        return true;
    }

    // Runs after the walk because "client", keys and "proto" at the top may stand below the lines
    // they affect. The order of the checks here does not matter, since conflict keeps the lowest
    // line.
    void finish()
    {
        // Each server's keys: a block's own where it has any, else the
        // top's, wherever written.
        if (!result.hasConnectionBlocks)
            judgeKeys(m_topKeys);
        for (const ControlChannelKeys &keys : std::as_const(m_blockKeys))
            judgeKeys(keys.isEmpty() ? m_topKeys : keys);
        if (result.hasConnectionBlocks) {
            // OpenVPN drops the top's servers, before the blocks as well.
            if (!m_topServers.isEmpty())
                conflict(Conflict::IgnoredBesideConnectionBlocks, QStringLiteral("remote"), m_topServers.first().line);
        } else {
            for (OpenVpnServer &server : m_topServers) {
                // Filled in only now, so "remote host 1194" followed by "proto tcp" yields tcp.
                if (server.transport.isEmpty())
                    server.transport = m_topTransport;
                result.servers.append(server);
            }
        }
    }

private:
    void topDirective(const OpenVpnProfileLine &line)
    {
        // Once a block has been seen, no top-level line adds a server or changes the transport;
        // server options are reported, other directives pass.
        if (result.hasConnectionBlocks) {
            if (isOpenVpnServerOption(line.name))
                conflict(Conflict::IgnoredBesideConnectionBlocks, line.name, line.number);
            return;
        }
        if (line.name == QLatin1String("proto") && !line.arguments.isEmpty()) {
            m_topTransport = openVpnTransportOf(line.arguments.first());
        } else if (line.name == QLatin1String("remote")) {
            if (std::optional<OpenVpnServer> server = remote(line)) {
                // A transport on the line wins over "proto" wherever written.
                if (line.arguments.size() > 2 && isTransportWord(line.arguments.at(2)))
                    server->transport = openVpnTransportOf(line.arguments.at(2));
                m_topServers.append(*server);
            }
        }
    }

    // Here the last line written wins, unlike at the top: "remote host 443 tcp" followed by "proto
    // udp" gives udp in a block but tcp outside one.
    void blockDirective(const OpenVpnProfileLine &line)
    {
        if (line.name == QLatin1String("proto") && !line.arguments.isEmpty()) {
            m_block->transport = openVpnTransportOf(line.arguments.first());
        } else if (line.name == QLatin1String("remote")) {
            if (std::optional<OpenVpnServer> server = remote(line)) {
                m_block->server = server;
                if (line.arguments.size() > 2 && isTransportWord(line.arguments.at(2)))
                    m_block->transport = openVpnTransportOf(line.arguments.at(2));
            }
        }
    }

    // Builds a server from one "remote" line. A host that is refused is noted as a conflict and
    // yields nothing, so callers add only accepted servers.
    std::optional<OpenVpnServer> remote(const OpenVpnProfileLine &line)
    {
        if (line.arguments.isEmpty())
            return std::nullopt;
        OpenVpnServer server;
        server.host = line.arguments.first();
        server.line = line.number;
        // The span covers the host as written: "host" in double quotes has length 6, though
        // server.host has 4 characters.
        server.hostStart = line.argumentSpans.first().start;
        server.hostLength = line.argumentSpans.first().length;
        if (line.arguments.size() > 1) {
            bool ok = false;
            const uint port = line.arguments.at(1).toUInt(&ok);
            // Text that is no number, or one above 65535 such as 70000, becomes 0.
            server.port = ok && port <= 65535 ? quint16(port) : 0;
        }
        // Has to come before the character test, which accepts a host made of digits alone.
        if (isNonCanonicalIpv4Host(server.host)) {
            conflict(Conflict::NumberFormHost, line.name, line.number);
            return std::nullopt;
        }
        // OpenVPN takes a host, a port and a transport, and refuses more.
        if (line.arguments.size() > 3 || !isOpenVpnHostText(server.host)) {
            conflict(Conflict::UnusableServer, line.name, line.number);
            return std::nullopt;
        }
        return server;
    }

    // OpenVPN refuses "tls-auth" beside "tls-crypt", and in client mode
    // "tls-crypt-v2" beside either; the key written last is to blame.
    void judgeKeys(const ControlChannelKeys &keys)
    {
        const bool authAndCrypt = keys.contains(QStringLiteral("tls-auth")) && keys.contains(QStringLiteral("tls-crypt"));
        const bool besideVersion2 = m_tlsClient && keys.contains(QStringLiteral("tls-crypt-v2")) && keys.size() > 1;
        if (!authAndCrypt && !besideVersion2)
            return;
        // At least two keys are present here, so constBegin is valid. The hash has no order, hence
        // the search for the highest line.
        auto last = keys.constBegin();
        for (auto key = keys.constBegin(); key != keys.constEnd(); ++key) {
            if (key.value() > last.value())
                last = key;
        }
        conflict(Conflict::ExclusiveKeys, last.key(), last.value());
    }

    void conflict(Conflict kind, const QString &name, int number)
    {
        if (!result.isClear() && result.conflictLine <= number)
            return;
        result.conflict = kind;
        // The name comes from the profile and can be of any length, so it is cut to 64 characters.
        result.conflictName = name.left(64);
        result.conflictLine = number;
    }

    // OpenVPN's own default when no "proto" is given.
    QString m_topTransport = QStringLiteral("udp");
    QList<OpenVpnServer> m_topServers;
    std::optional<OpenBlock> m_block;
    ControlChannelKeys m_topKeys;
    QList<ControlChannelKeys> m_blockKeys;
    // Set only by top-level lines, and read once the walk is over, so "client" may stand below the
    // keys.
    bool m_tlsClient = false;
};

} // namespace

OpenVpnServerList readOpenVpnServers(QStringView text)
{
    ServerReader reader;
    walkOpenVpnProfileLines(text, [&reader](const OpenVpnProfileLine &line) { return reader.visit(line); });
    // Also runs when visit stopped the walk, on what was gathered until then.
    reader.finish();
    return reader.result;
}

bool isOpenVpnServerOption(const QString &name)
{
    // As OpenVPN 2.6 names them when it ignores them after a block.
    static const QSet<QString> names = {
        QStringLiteral("remote"),       QStringLiteral("proto"),          QStringLiteral("port"),
        QStringLiteral("rport"),        QStringLiteral("lport"),          QStringLiteral("local"),
        QStringLiteral("bind"),         QStringLiteral("nobind"),         QStringLiteral("float"),
        QStringLiteral("connect-retry"), QStringLiteral("connect-retry-max"), QStringLiteral("connect-timeout"),
        QStringLiteral("server-poll-timeout"), QStringLiteral("socks-proxy"), QStringLiteral("http-proxy"),
        QStringLiteral("http-proxy-option"), QStringLiteral("socks-proxy-retry"), QStringLiteral("http-proxy-retry"),
        QStringLiteral("tun-mtu"),      QStringLiteral("tun-mtu-extra"),
        QStringLiteral("link-mtu"),     QStringLiteral("mssfix"),         QStringLiteral("fragment"),
        QStringLiteral("mtu-disc"),     QStringLiteral("explicit-exit-notify"),
    };
    return names.contains(name);
}

bool isOpenVpnEveryBlockOption(const QString &name)
{
    static const QSet<QString> names = { QStringLiteral("key-direction"), QStringLiteral("tls-auth"),
                                         QStringLiteral("tls-crypt"), QStringLiteral("tls-crypt-v2") };
    return names.contains(name);
}

bool isOpenVpnHostText(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    // Lets IPv6 literals through, whose colons the loop below would refuse.
    if (!QHostAddress(host).isNull())
        return true;
    for (const QChar character : host) {
        const char16_t code = character.unicode();
        const bool allowed = (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z')
                             || (code >= u'0' && code <= u'9') || code == u'.' || code == u'-' || code == u'_';
        if (!allowed)
            return false;
    }
    return true;
}

// Reduces each spelling to one of two words: tcp4 and tcp-client give tcp, and what does not start
// with tcp gives udp.
QString openVpnTransportOf(const QString &text)
{
    return text.startsWith(QLatin1String("tcp")) ? QStringLiteral("tcp") : QStringLiteral("udp");
}

} // namespace corvel
